// desktop.h - the desktop a measurement runs on: one private Xvfb with a window manager (openbox,
// which keeps an EWMH client list, or twm, which keeps none), and as many titled windows of
// another program as a measurement asks for.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

enum class Manager {
    Openbox,  // EWMH: lists its clients in _NET_CLIENT_LIST
    Twm,      // ICCCM only: reparents each client into a frame and marks it with WM_STATE
};

class Desktop {
public:
    // Starts Xvfb and the manager, and waits until the manager handles the screen. Throws
    // std::runtime_error.
    explicit Desktop(Manager manager = Manager::Openbox);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    xtest::XServer& server() { return server_; }
    const std::string& display() const { return server_.display(); }
    Manager manager() const { return manager_; }
    // The X server's process, for its CPU time.
    pid_t serverPid() const { return server_.serverPid(); }
    // The other windows, oldest first.
    std::vector<xcb_window_t> otherWindows() const;
    // How many windows a switch list holds once settled: the other windows, and under twm the
    // clients twm makes itself (its icon manager carries WM_STATE, mapped or not).
    size_t listedWindows() const { return windows_.size() + managerClients_; }

    // Makes exactly `count` other windows exist ("Program 0", "Program 1", ...), mapped and
    // managed by the window manager. Throws std::runtime_error if the manager does not take them.
    void setOtherWindows(int count);
    // Waits until the manager manages exactly the other windows again (after a program's
    // window went away).
    void waitSettled();

private:
    bool managesAll();

    Manager manager_;
    xtest::XServer server_;
    std::string twmrcPath_;  // twm's configuration, a temporary file
    pid_t twm_ = -1;
    size_t managerClients_ = 0;
    std::vector<std::unique_ptr<xtest::ForeignWindow>> windows_;
};

}  // namespace bench
