// manager.h - whether a test's X server runs a window manager, for tests run both ways.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace xtest
