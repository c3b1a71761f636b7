// map_watch.h - watching the root window for a program's top-level window to appear.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

// Moments in a program's start-up, from `since` (just before its fork).
struct StartupTimes {
    xcb_window_t window = XCB_WINDOW_NONE;                    // the program's top-level window
    std::chrono::nanoseconds created{};                       // its top-level window exists
    std::optional<std::chrono::nanoseconds> extentsAnswered;  // the manager set _NET_FRAME_EXTENTS on it
    std::chrono::nanoseconds mapped{};                        // it is on screen: the manager's frame
                                                              // around it (or the window itself) mapped
};

class MapWatch {
public:
    // Its own connection to `display`, listening to the root's structure changes. Throws
    // std::runtime_error.
    explicit MapWatch(const std::string& display);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Forgets what happened so far: call just before starting the program.
    void reset();
    // Waits until a new top-level window titled `title` is on screen.
    std::optional<StartupTimes> waitMapped(std::string_view title, std::chrono::steady_clock::time_point since,
                                           std::chrono::milliseconds timeout);

private:
    std::string titleOf(xcb_window_t window);

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmName_ = 0;
    xcb_atom_t frameExtents_ = 0;
};

}  // namespace bench
