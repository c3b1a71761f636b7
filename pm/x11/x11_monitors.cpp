// x11_monitors.cpp - following the monitors the program's windows are placed on, so that the
// platform's screen origin stays on one the user can see. (They are first read at start-up,
// x11_startup.cpp.)
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"

#include <xcb/randr.h>

namespace pm::x11 {

bool X11Driver::isMonitorChange(const xcb_generic_event_t& event) const {
    if (!randrEvents_) return false;
    const int type = event.response_type & 0x7F;
    return type == *randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == *randrEvents_ + XCB_RANDR_NOTIFY;
}

void X11Driver::onMonitorsChanged() {
    if (!usable()) return;
    xcb_connection_t* c = connection_.get();
    MonitorReader reader;
    reader.send(c, xcb_get_extension_data(c, &xcb_randr_id), screen_->root, workAreaAtom_, currentDesktopAtom_);
    auto [list, area] = reader.collect(c);
    if (list == monitors_ && area == workArea_) return;
    monitors_ = std::move(list);
    workArea_ = area;
    origin_ = screenOrigin(monitors_, workArea_);
    debugLine("desktop: %zu monitors, screen origin at (%d, %d)", monitors_.size(), origin_.x, origin_.y);
    // A frame still on a monitor stays where the user has it; one left on none comes back.
    for (auto& [hwnd, w] : windows_) {
        if (!w.record || !w.created || onAnyMonitor(w.record->outer, monitors_)) continue;
        w.record->outer = onRoot(w.record->placed);
        placeFrame(hwnd, w);
    }
}

}  // namespace pm::x11
