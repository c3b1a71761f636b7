// manager.h - whether a test's X server runs a window manager, for tests run both ways.
#pragma once

#include "tools/xdesktop/desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xtest {

// The window manager on a test's server: none, or openbox.
enum class Manager { None, Openbox };

// The part of a test's name that says which manager its server runs. Called with a Manager, or
// given to INSTANTIATE_TEST_SUITE_P as the names of tests whose one parameter is the manager.
struct ManagerName {
    std::string operator()(Manager manager) const {
        return manager == Manager::Openbox ? "WithOpenbox" : "WithoutManager";
    }
    std::string operator()(const ::testing::TestParamInfo<Manager>& info) const { return (*this)(info.param); }
};
inline constexpr ManagerName managerName;

// Starts the manager on a test's server from the desktop table (openbox's row), and waits until
// it takes new windows; none for Manager::None. Held after the server, so that it ends first.
inline std::unique_ptr<Desktop> startManager(XServer& server, Manager manager = Manager::Openbox) {
    if (manager == Manager::None) return nullptr;
    return std::make_unique<Desktop>(desktopNamed("openbox"), server);
}

}  // namespace xtest
