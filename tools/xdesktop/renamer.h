// renamer.h - other programs renaming their windows all the time (terminals showing what runs
// in them, browser tabs), played from a connection of their own.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

// While it lives, renames each of `windows` every `period`, as their programs would: its
// _NET_WM_NAME and WM_NAME (a manager then sets its visible names). Each round reaches the
// server before the next begins.
class Renamer {
public:
    // Throws std::runtime_error when the display cannot be opened.
    Renamer(const std::string& display, std::vector<xcb_window_t> windows, std::chrono::milliseconds period);
    ~Renamer();
    Renamer(const Renamer&) = delete;
    Renamer& operator=(const Renamer&) = delete;

    // From the next round on, the first window is renamed `title` once and then left alone.
    void renameFirstFinally(const std::string& title);
    // Rounds done, and renames sent in them (every window counted).
    int rounds() const { return rounds_; }
    uint64_t renames() const { return renames_; }

private:
    void run();
    void rename(xcb_window_t window, const std::string& title);

    xcb_connection_t* c_;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::vector<xcb_window_t> windows_;
    std::chrono::milliseconds period_;
    std::string finalTitle_;         // written before finally_ is set
    std::atomic<bool> finally_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::atomic<uint64_t> renames_{0};
    std::thread thread_;
};

}  // namespace xtest
