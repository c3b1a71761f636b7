// accessibility.cpp - the accessibility bus launcher and its switch, through sd-bus.
#include "bench/accessibility.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

BusPtr sessionBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) throw std::runtime_error("no session bus");
    return BusPtr{bus};
}

// Asked of the bus itself: asking the launcher would have the bus start one of its own, with
// the user's settings.
bool launcherRuns(sd_bus* bus) {
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", "org.a11y.Bus") >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    return owned != 0;
}

}  // namespace

std::unique_ptr<AccessibilitySession> AccessibilitySession::start() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || access(kLauncher, X_OK) != 0) return nullptr;
    BusPtr bus = sessionBus();
    if (launcherRuns(bus.get())) return nullptr;  // not ours to drive
    // Its bus's socket in a folder of its own, not in the one every session of the user shares.
    char folder[] = "/tmp/bench-a11y-XXXXXX";
    if (!mkdtemp(folder)) return nullptr;
    auto launcher = std::make_unique<Program>(
        std::vector<std::string>{"env", "GSETTINGS_BACKEND=memory", std::string("XDG_RUNTIME_DIR=") + folder, kLauncher,
                                 "--launch-immediately"},
        "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!launcherRuns(bus.get())) {
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::unique_ptr<AccessibilitySession> session{new AccessibilitySession(std::move(launcher), folder)};
    session->setOn(false);
    return session;
}

AccessibilitySession::~AccessibilitySession() {
    // Asked to end, the launcher ends its bus with it (killed, it would leave it running).
    kill(launcher_->pid(), SIGTERM);
    launcher_->wait();
    std::filesystem::remove_all(runtimeDir_);
}

void AccessibilitySession::setOn(bool on) {
    BusPtr bus = sessionBus();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_set_property(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled",
                                      &error, "b", static_cast<int>(on));
    sd_bus_error_free(&error);
    if (r < 0) throw std::runtime_error("cannot set the accessibility switch");
}

}  // namespace bench
