// window_manager.h - what the display back end learns of the window manager, if one runs.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"
#include "pm/x11/xcb_ptr.h"

#include <optional>

namespace pm::x11 {

// Whether an EWMH window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a window
// that still exists and names itself the same way. A manager that died leaves the root's
// property behind, so the named window is checked, not only the property.
//
// A look is split into request() and collect() so that callers can send it together with
// their own requests and pay no extra round trip while the manager stays the same.
class ManagerWatch {
public:
    struct Look {
        xcb_get_property_cookie_t root{};
        std::optional<xcb_get_property_cookie_t> known;  // the check window confirmed last time
    };

    Look request(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root);
    // Whether a manager runs. When debugging, the manager seen is told in a line the first
    // time and whenever it changes (by name, one more round trip then, or none).
    bool collect(xcb_connection_t* c, const Atoms& atoms, Look& look);
    // The check window the last look confirmed, or none.
    xcb_window_t checkWindow() {
        confirmHeld();
        return checkWindow_;
    }
    bool running(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root) {
        Look look = request(c, atoms, root);
        return collect(c, atoms, look);
    }

    // The first look split in two, so that neither part costs a round trip of its own: the
    // check window the root names, read with start-up's second batch, and the request that
    // confirms it, sent now to travel with the next batch (the frame's making) and read when
    // anything asks about the manager. Returns the window the root names, or none.
    xcb_window_t lookAtRoot(xcb_connection_t* c, const Atoms& atoms, Look& look);

    // The switch list's watch of the manager: whether the manager is the one the last full look
    // found, with a client list, so that a look need not ask who the manager is, only for its
    // list. That stays so while the check window, watched (its properties and its end) before
    // the requests of the look that found it, tells of no change.
    //
    // Selects `mask` on the check window confirmed last, unless it is the one watched already;
    // `selectable` is false for one of this connection's own windows, whose events are the
    // layer's. Sent before a look's requests.
    void watch(xcb_connection_t* c, uint32_t mask, bool selectable);  // (reads a held confirmation first)
    // After a full look: the manager it confirmed is steady when it is the one watched and it
    // keeps a client list.
    void settle(bool clientList) {
        steady_ = clientList && checkWindow_ != XCB_WINDOW_NONE && checkWindow_ == watched_;
    }
    bool steady() const { return steady_; }
    // The check window being watched, or none.
    xcb_window_t watched() const { return watched_; }
    // Whether `error` is the server's refusal of the selection that watches the check window.
    bool refusesWatch(const xcb_generic_error_t& error) const;
    // An event or error of this connection: a change of the check window, its end, or the
    // refusal of its watch makes the manager unsteady.
    void note(const xcb_generic_event_t& event, const Atoms& atoms);

private:
    bool confirm(xcb_connection_t* c, const Atoms& atoms, Look& look);
    void tell(xcb_connection_t* c, const Atoms& atoms);
    // Reads the answer of the confirmation lookAtRoot() sent, if not read yet.
    void confirmHeld();

    struct HeldConfirmation {
        xcb_connection_t* c;
        const Atoms* atoms;
        xcb_window_t named;
        xcb_get_property_cookie_t cookie;
    };
    std::optional<HeldConfirmation> held_;

    xcb_window_t checkWindow_ = XCB_WINDOW_NONE;  // confirmed alive by the last look
    std::optional<xcb_window_t> told_;            // the check window last told of, once told
    xcb_window_t watched_ = XCB_WINDOW_NONE;      // the check window being watched
    uint32_t watchSequence_ = 0;                  // the request that selected its events
    bool steady_ = false;
};

// Whether the root's attributes show a window manager, EWMH or not: the one client that
// redirects the root's children.
inline bool managerRedirects(const xcb_get_window_attributes_reply_t* root) {
    return root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

// The first window id of a WINDOW property, or none.
xcb_window_t windowFromProperty(const xcb_get_property_reply_t* reply);

// _NET_FRAME_EXTENTS of a window as the manager set it, or nullopt when it is not set.
std::optional<Extents> readFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window);
// The same read split, to travel with other requests: asked, then collected.
xcb_get_property_cookie_t askFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window);
std::optional<Extents> collectFrameExtents(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

// Whether a _NET_SUPPORTED reply lists `atom`.
bool listsAtom(const xcb_get_property_reply_t* supported, xcb_atom_t atom);

// Asks the manager to set _NET_FRAME_EXTENTS on a window it does not manage yet.
void requestFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root, xcb_window_t window);

// Sends a client message to the root the way EWMH and ICCCM address the window manager.
void sendToManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                   std::initializer_list<uint32_t> data);

}  // namespace pm::x11
