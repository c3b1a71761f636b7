// accessibility.cpp - the accessibility bus launcher and its switch, driven with busctl.
#include "bench/accessibility.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";

int busctl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"busctl", "--user", "--auto-start=no"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Program(argv, "").wait();
}

}  // namespace

std::unique_ptr<AccessibilitySession> AccessibilitySession::start() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || access(kLauncher, X_OK) != 0) return nullptr;
    auto launcher = std::make_unique<Program>(
        std::vector<std::string>{"env", "GSETTINGS_BACKEND=memory", kLauncher, "--launch-immediately"}, "");
    // Up once it answers for its switch (asked without starting another).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (busctl({"get-property", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled"}) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::unique_ptr<AccessibilitySession> session{new AccessibilitySession(std::move(launcher))};
    session->setOn(false);
    return session;
}

void AccessibilitySession::setOn(bool on) {
    if (busctl({"set-property", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled", "b",
                on ? "true" : "false"}) != 0)
        throw std::runtime_error("cannot set the accessibility switch");
}

}  // namespace bench
