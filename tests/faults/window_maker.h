// window_maker.h - the windows of "other programs" that the fault tests put next to the
// utility, by the thousand and with any properties.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// A property as it is stored on a window: any name, type and format, any bytes.
struct RawProperty {
    std::string name;
    std::string type;
    uint8_t format = 8;
    std::string bytes;  // a multiple of format / 8 bytes
};

// Top-level windows of another program (the test), made without a round trip each: atoms are
// interned once, and requests only queued until flush(). They go with the server.
class WindowMaker {
public:
    explicit WindowMaker(xtest::XServer& server) : server_(server) {}

    // A mapped window titled as most programs title theirs: _NET_WM_NAME (UTF-8) and WM_NAME.
    xcb_window_t titled(std::string_view title);
    // A mapped window with exactly these properties.
    xcb_window_t withProperties(const std::vector<RawProperty>& properties);
    void destroy(xcb_window_t window);
    // Sends what is queued, without waiting for the server.
    void flush();
    // Sends what is queued and waits until every one of `windows` is on the desktop (managed,
    // where a window manager runs). False when they are not within `timeout`.
    bool shown(const std::vector<xcb_window_t>& windows,
               std::chrono::milliseconds timeout = std::chrono::seconds(120));

private:
    xtest::XServer& server_;
    int made_ = 0;
};

}  // namespace faults
