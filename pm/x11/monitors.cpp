// monitors.cpp - RandR 1.5 monitors and the screen origin the layer places frames from.
#include "pm/x11/monitors.h"

#include "pm/x11/xcb_ptr.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pm::x11 {
namespace {

// The right and bottom edges are exclusive: a monitor at x 0 with width 1920 contains x 1919 but
// not 1920, so a point on the seam of two adjacent monitors belongs to one of them.
bool contains(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.cx && y < r.y + r.cy; }

// Rectangles that merely share an edge don't overlap, since both comparisons on each axis are
// strict.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// Squared distance from (0, 0) to the nearest pixel of `r`.
int64_t distanceFromOrigin(const Rect& r) {
    // Zero when the span covers 0. A monitor left of the origin is measured to its last column: x
    // -1920 with width 1920 ends at pixel -1, so dx is -1, not 0.
    const int64_t dx = r.x > 0 ? r.x : (r.x + r.cx <= 0 ? r.x + r.cx - 1 : 0);
    const int64_t dy = r.y > 0 ? r.y : (r.y + r.cy <= 0 ? r.y + r.cy - 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

bool onAnyMonitor(const Rect& rect, const std::vector<Monitor>& monitors) {
    if (monitors.empty()) return true;
    return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return overlaps(rect, m.area); });
}

Point screenOrigin(const std::vector<Monitor>& monitors, const std::optional<Rect>& workArea) {
    if (monitors.empty()) return {};
    if (std::any_of(monitors.begin(), monitors.end(), [](const Monitor& m) { return contains(m.area, 0, 0); }))
        return {};
    // The first monitor marked primary wins; with none marked, equal distances go to the earlier
    // one in the list.
    auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (chosen == monitors.end())
        chosen = std::min_element(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
            return distanceFromOrigin(a.area) < distanceFromOrigin(b.area);
        });
    Point origin{chosen->area.x, chosen->area.y};
    // Below a panel or beside a dock of that monitor, where the manager says they are.
    if (workArea && overlaps(*workArea, chosen->area)) {
        // The maximum only ever moves the origin right or down, so a work area that starts left of
        // or above this monitor can't pull it off. A monitor at (0, 200) with a work area from (0,
        // 227) gives (0, 227).
        origin.x = std::max(origin.x, workArea->x);
        origin.y = std::max(origin.y, workArea->y);
    }
    return origin;
}

// Only queues requests and keeps their cookies; collect() must follow on the same connection, once
// per send, because a reply can be taken only once.
void MonitorReader::send(xcb_connection_t* c, const xcb_query_extension_reply_t* randr, xcb_window_t root,
                         xcb_atom_t workArea, xcb_atom_t currentDesktop) {
    randr_ = randr && randr->present;
    // XCB shuts the connection down when a request is made for an extension the server lacks,
    // hence the guard.
    if (randr_) {
        // Asked together: a server without 1.5 answers the second with an error, and no monitors.
        version_ = xcb_randr_query_version(c, 1, 5);
        monitors_ = xcb_randr_get_monitors(c, root, 1);
    }
    workAreaSent_ = workArea != XCB_ATOM_NONE && currentDesktop != XCB_ATOM_NONE;
    if (workAreaSent_) {
        // The length counts 32-bit units: four per desktop, for up to 64 desktops.
        workArea_ = xcb_get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 4 * 64);
        currentDesktop_ = xcb_get_property(c, 0, root, currentDesktop, XCB_ATOM_CARDINAL, 0, 1);
    }
}

MonitorReader::Result MonitorReader::collect(xcb_connection_t* c) {
    Result result;
    if (randr_) {
        auto version = reply<xcb_randr_query_version_reply_t>(c, version_, xcb_randr_query_version_reply);
        auto monitors = reply<xcb_randr_get_monitors_reply_t>(c, monitors_, xcb_randr_get_monitors_reply);
        const bool fifteen = version && (version->major_version > 1 || version->minor_version >= 5);
        if (fifteen && monitors) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                // An empty area has no pixels, yet overlaps() could still report a hit for one
                // lying inside a window, and it could be chosen as primary.
                if (m.width == 0 || m.height == 0) continue;
                result.monitors.push_back({{m.x, m.y, m.width, m.height}, m.primary != 0});
            }
        }
    }
    if (workAreaSent_) {
        auto area = reply<xcb_get_property_reply_t>(c, workArea_, xcb_get_property_reply);
        auto desktop = reply<xcb_get_property_reply_t>(c, currentDesktop_, xcb_get_property_reply);
        uint32_t index = 0;
        if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) >= 4)
            index = *static_cast<const uint32_t*>(xcb_get_property_value(desktop.get()));
        if (area && area->format == 32) {
            const auto count = static_cast<size_t>(xcb_get_property_value_length(area.get())) / 4;
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(area.get()));
            if (count >= 4) {
                // Desktop 2 of 12 values starts at index 8; an index past the list falls back to
                // the first desktop's area.
                const size_t at = (index < count / 4 ? index : 0) * 4;
                // Capping while still unsigned keeps the conversion to int in range and sums such
                // as x + cx at no more than 65534.
                const auto clamp = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 32767)); };
                if (values[at + 2] > 0 && values[at + 3] > 0)
                    result.workArea = Rect{clamp(values[at]), clamp(values[at + 1]), clamp(values[at + 2]),
                                           clamp(values[at + 3])};
            }
        }
    }
    return result;
}

}  // namespace pm::x11
