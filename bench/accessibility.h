// accessibility.h - the desktop's accessibility switch, for measuring the utility with a screen
// reader's bus on and off.
#pragma once

#include "bench/program.h"

#include <memory>
#include <string>

namespace bench {

// The accessibility bus launcher (at-spi2-core) on the session bus this program runs under
// (bench/run starts one with dbus-run-session), its settings in memory, the switch off.
class AccessibilitySession {
public:
    // nullptr when there is no session bus or no launcher.
    static std::unique_ptr<AccessibilitySession> start();
    ~AccessibilitySession();
    AccessibilitySession(const AccessibilitySession&) = delete;
    AccessibilitySession& operator=(const AccessibilitySession&) = delete;
    // Sets org.a11y.Status IsEnabled, as a desktop's settings do. Throws std::runtime_error.
    void setOn(bool on);

private:
    AccessibilitySession(std::unique_ptr<Program> launcher, std::string runtimeDir)
        : launcher_(std::move(launcher)), runtimeDir_(std::move(runtimeDir)) {}
    std::unique_ptr<Program> launcher_;
    std::string runtimeDir_;  // the launcher's XDG_RUNTIME_DIR, removed with it
};

}  // namespace bench
