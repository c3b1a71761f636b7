// monitors.h - where on the screen the user can see a window: RandR 1.5 monitors, and the
// corner the layer puts the platform's screen origin at.
#pragma once

#include "pm/driver.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace pm::x11 {

struct Monitor {
    Rect area;  // on the root, in pixels
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Whether any pixel of `rect` lies on one of the monitors. With no monitors known, everything
// does: the root is all there is.
bool onAnyMonitor(const Rect& rect, const std::vector<Monitor>& monitors);

// Where the screen's top-left corner is put: (0, 0) while it lies on a monitor (or no monitors
// are known); else the top-left of the primary monitor, or with none primary of the monitor
// nearest (0, 0), moved into the work area where the manager publishes one.
Point screenOrigin(const std::vector<Monitor>& monitors, const std::optional<Rect>& workArea);

// Reading the monitors and the work area from the server, split so that the requests travel
// with others. Without RandR 1.5 the list is empty.
class MonitorReader {
public:
    // `randr`: the extension's data as XCB prefetched it (nullptr or not present: none).
    void send(xcb_connection_t* c, const xcb_query_extension_reply_t* randr, xcb_window_t root, xcb_atom_t workArea,
              xcb_atom_t currentDesktop);
    struct Result {
        std::vector<Monitor> monitors;
        std::optional<Rect> workArea;
    };
    Result collect(xcb_connection_t* c);

private:
    bool randr_ = false;
    xcb_randr_query_version_cookie_t version_{};
    xcb_randr_get_monitors_cookie_t monitors_{};
    xcb_get_property_cookie_t workArea_{};
    xcb_get_property_cookie_t currentDesktop_{};
    bool workAreaSent_ = false;
};

}  // namespace pm::x11
