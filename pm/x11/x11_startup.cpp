// x11_startup.cpp - what the driver reads of the display once, as it connects: the layer's
// atoms, the one-copy claim, the window manager, the desktop's density as toolkits read it from
// the settings, and the monitors, in two round trips (three where a settings manager runs), with
// the extensions cairo asks for where it draws through the connection.
#include "pm/x11/x11_driver.h"

#include "pm/x11/desktop_scale.h"
#include "pm/x11/diagnostics.h"

#include <xcb/bigreq.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>

#include <string>

namespace pm::x11 {
namespace {

constexpr uint16_t kMonitorEvents = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                    XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;

}  // namespace

X11Driver::StartUpRequests X11Driver::askAtStartUp() {
    xcb_connection_t* c = connection_.get();
    // First batch: the layer's atoms, these few, whether RandR is there, whether any manager
    // redirects the root, and the extensions cairo asks about as it connects (their answers then
    // come from XCB's cache), in one round trip, shared with the one-copy claim's first.
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_render_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_big_requests_id);
    return {xcb_get_window_attributes(c, screen_->root),
            internAtom(c, "_XSETTINGS_S" + std::to_string(screenNumber(c, *screen_))),
            internAtom(c, "_XSETTINGS_SETTINGS"),
            internAtom(c, "_NET_WORKAREA"),
            internAtom(c, "_NET_CURRENT_DESKTOP"),
            requestAtoms(c)};
}

void X11Driver::readAtStartUp(const StartUpRequests& asked) {
    xcb_connection_t* c = connection_.get();
    const auto& [rootCookie, selectionCookie, settingsCookie, workAreaCookie, desktopCookie, atomCookies] = asked;
    atoms_ = collectAtoms(c, atomCookies);
    settingsSelection_ = atomOf(c, selectionCookie);
    settingsProperty_ = atomOf(c, settingsCookie);
    workAreaAtom_ = atomOf(c, workAreaCookie);
    currentDesktopAtom_ = atomOf(c, desktopCookie);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    desktop_.anyManager =
        managerRedirects(reply<xcb_get_window_attributes_reply_t>(c, rootCookie, xcb_get_window_attributes_reply).get());

    // Second batch: the one-copy claim's look at its name under a grab, the density's sources, the
    // monitors, the manager's check window and what it supports, in one round trip. The check
    // window the root names is confirmed with the next batch, the frame's making. BIG-REQUESTS
    // is switched on here too, for the windows' images (its presence is known by now).
    oneCopy_.look(c);
    // Under the claim's grab and before the settings are read: a change made once the grab ends
    // is told. (A copy that finds another running reads events itself, then ends.)
    watchDesktopSettings();
    xcb_prefetch_maximum_request_length(c);
    const auto supportedCookie = xcb_get_property(c, 0, screen_->root, atoms_._NET_SUPPORTED, XCB_ATOM_ATOM, 0, 4096);
    ManagerWatch::Look managerLook = manager_.request(c, atoms_, screen_->root);
    DesktopScaleReader scale;
    scale.send(c, screen_->root, settingsSelection_);
    MonitorReader monitors;
    monitors.send(c, randr, screen_->root, workAreaAtom_, currentDesktopAtom_);
    oneCopy_.settle(c);  // the grab ends with its answer
    if (randr && randr->present) {
        xcb_randr_select_input(c, screen_->root, kMonitorEvents);
        randrEvents_ = randr->first_event;
    }
    const auto supported = reply<xcb_get_property_reply_t>(c, supportedCookie, xcb_get_property_reply);
    const bool named = manager_.lookAtRoot(c, atoms_, managerLook) != XCB_WINDOW_NONE;
    desktop_.asksFrameExtents = named && listsAtom(supported.get(), atoms_._NET_REQUEST_FRAME_EXTENTS);
    const DesktopDensity density = scale.collect(c, settingsProperty_);
    applyDesktopSettings(scale, density);
    auto [list, area] = monitors.collect(c);
    monitors_ = std::move(list);
    workArea_ = area;
    origin_ = screenOrigin(monitors_, workArea_);
    debugLine("desktop: scale %d, text at %g dpi, %zu monitors, screen origin at (%d, %d), %s palette",
              density_.windowScale, density_.textDpi, monitors_.size(), origin_.x, origin_.y, nameOf(palette_));
}

}  // namespace pm::x11
