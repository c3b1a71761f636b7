// desktop.h - the desktop a measurement runs on: one private Xvfb with a window manager of the
// desktop table (openbox, which keeps an EWMH client list, or twm, which keeps none), and as
// many titled windows of another program as a measurement asks for.
#pragma once

#include "tools/xdesktop/desktop.h"
#include "tools/xdesktop/xserver.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class Desktop {
public:
    // Starts Xvfb and the manager the desktop table names `manager`, and waits until it takes
    // new windows. Throws std::runtime_error.
    explicit Desktop(const std::string& manager = "openbox");
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    xtest::XServer& server() { return desktop_.server(); }
    const std::string& display() const { return desktop_.display(); }
    const std::string& managerName() const { return desktop_.spec().name; }
    // Whether the manager keeps an EWMH client list (_NET_CLIENT_LIST on the root).
    bool keepsClientList();
    // The X server's process, for its CPU time.
    pid_t serverPid() const { return desktop_.server().serverPid(); }
    // The other windows, oldest first.
    std::vector<xcb_window_t> otherWindows() const;
    // How many windows a switch list holds once settled: the other windows, and the clients the
    // manager makes itself (twm's icon manager carries WM_STATE, mapped or not).
    size_t listedWindows() const { return windows_.size() + managerClients_; }

    // Makes exactly `count` other windows exist ("Program 0", "Program 1", ...), mapped and
    // managed by the window manager, and says how long the manager took. Throws
    // std::runtime_error if the manager stops making progress before it takes them.
    std::chrono::milliseconds setOtherWindows(int count);
    // Waits, as long as the manager makes progress, until it manages exactly the other windows
    // again (after a program's window went away), and says how long that took. Throws
    // std::runtime_error when it stops making progress first, or when it has ended.
    std::chrono::milliseconds waitSettled();

private:
    // How far the manager is: how many of the other windows it manages (WM_STATE, in a frame of
    // its own), and how many clients its list holds (-1: it keeps none).
    std::pair<size_t, long> managed();

    xtest::Desktop desktop_;
    size_t managerClients_ = 0;
    std::vector<std::unique_ptr<xtest::ForeignWindow>> windows_;
};

}  // namespace bench
