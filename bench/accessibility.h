// accessibility.h - the desktop's accessibility switch, for measuring the utility with a screen
// reader's bus on and off.
#pragma once

#include "bench/program.h"

#include <memory>

namespace bench {

// The accessibility bus launcher (at-spi2-core) on the session bus this program runs under
// (bench/run starts one with dbus-run-session), its settings in memory, the switch off.
class AccessibilitySession {
public:
    // nullptr when there is no session bus or no launcher.
    static std::unique_ptr<AccessibilitySession> start();
    // Sets org.a11y.Status IsEnabled, as a desktop's settings do. Throws std::runtime_error.
    void setOn(bool on);

private:
    explicit AccessibilitySession(std::unique_ptr<Program> launcher) : launcher_(std::move(launcher)) {}
    std::unique_ptr<Program> launcher_;
};

}  // namespace bench
