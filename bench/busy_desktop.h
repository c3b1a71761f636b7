// busy_desktop.h - row 8: a desktop whose other windows rename themselves many times a second
// (terminals showing the command that runs, browser tabs), against the same desktop quiet.
#pragma once

#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/process_measures.h"
#include "bench/results.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// While it lives, renames each of `windows` every `period` from a connection of its own, as
// their programs would: _NET_WM_NAME and WM_NAME (the manager then sets its visible names).
class Renamer {
public:
    // Throws std::runtime_error when the display cannot be opened.
    Renamer(const std::string& display, std::vector<xcb_window_t> windows, std::chrono::milliseconds period);
    ~Renamer();
    Renamer(const Renamer&) = delete;
    Renamer& operator=(const Renamer&) = delete;

    // Renames sent so far, every window counted.
    uint64_t renames() const { return renames_; }

private:
    void run();

    xcb_connection_t* c_;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::vector<xcb_window_t> windows_;
    std::chrono::milliseconds period_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> renames_{0};
    std::thread thread_;
};

// What running `argv` once a second, each run to its end, costs over `span`: the runs' CPU and
// their voluntary context switches (each a wait for the server), from the rusage of the ended
// runs. No other child of this process may end meanwhile.
WaitResult measureLoop(const std::vector<std::string>& argv, const std::string& display, std::chrono::seconds span);

// The utility waiting on the desktop's other windows as they are (quiet), then with the first
// `renaming` of them renamed `perSecond` times a second, and `wmctrl` run once a second on the
// busy desktop beside it.
BusyResult measureBusyDesktop(Desktop& desktop, MapWatch& watch, const Subject& utility,
                              const std::vector<std::string>& wmctrl, int renaming, int perSecond,
                              std::chrono::seconds span);

}  // namespace bench
