// switch_entry_cache.h - what the switch list learned of the desktop, kept while the X server
// tells of every change to it.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pm::x11 {

// The switch list is read once a second, and the manager's client list and most windows'
// titles, states and process ids stay the same for hours. What a look read is kept only while
// this connection watches where it came from: the events that tell of its changes were selected
// before the requests that read it (in the same batch), so the server sends an event for every
// change made after those reads. Each such event drops what it changes, and the next look asks
// again. A look that finds nothing changed costs one round trip, which only makes sure that
// every event sent before it has arrived.
class SwitchEntryCache {
public:
    // The event mask selected on another program's watched window.
    static constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

    explicit SwitchEntryCache(const xcb_setup_t* setup);

    // A window of this connection, made with kWatchMask among its events (a frame): watched
    // from the start, without a selection that would replace the layer's own.
    void watchOwn(xcb_window_t window);
    // Sends the selection that makes `window` watched, unless it is watched already; it must
    // precede the requests whose replies are stored. Other windows of this connection are
    // never watched. A window that has gone is no error.
    void watch(xcb_connection_t* c, xcb_window_t window);

    // What is known of a window: its entry, and whether it is viewable when that was asked.
    struct Known {
        SwitchEntry entry;
        std::optional<bool> viewable;
    };

    // What is known of a watched window, unless something changed since it was read. A
    // window asked for by a look, or watched by it, is kept at the end of that look.
    const Known* use(xcb_window_t window);
    // Room for `windows` watched windows, before a look that may watch that many.
    void reserve(size_t windows) { watched_.reserve(windows); }
    // Keeps what was read of a watched window after watch() was sent.
    void store(const Known& known);
    // Ends a look: forgets the windows it neither used nor watched, and stops watching other
    // programs' windows forgotten, so that the cache holds no more than one look's windows.
    void endLook(xcb_connection_t* c);

    // The manager's client list is kept while the root's properties and the manager's check
    // window (its properties and its end) are watched, both selected before the requests of the
    // look that read the list. The check window (`checkWindow`, the one known so far) is watched
    // before each look as needed. The root is watched once, after the first look: selecting
    // events on the root makes the server walk every window on the screen, which would delay
    // that look's answer; the list is kept from the next look on.
    void watchManager(xcb_connection_t* c, xcb_window_t checkWindow);
    void watchRoot(xcb_connection_t* c, xcb_window_t root);
    // Keeps the client list read by a look that found `checkWindow` still the manager's.
    void storeClientList(std::vector<xcb_window_t> windows, xcb_window_t checkWindow);
    // The client list, unless the root's list or the manager changed since it was read.
    const std::vector<xcb_window_t>* clientList() const { return clientList_ ? &*clientList_ : nullptr; }

    // Drops what an event from the server shows to have changed: a window's title, state,
    // process id, whether it is mapped, or the window itself; the manager's list or the manager.
    void note(const xcb_generic_event_t& event, const Atoms& atoms);

private:
    bool ours(xcb_window_t window) const { return (window & ~ownMask_) == ownBase_; }

    uint32_t ownBase_;
    uint32_t ownMask_;
    struct Watched {
        std::optional<Known> known;  // what was last read; nullopt once something changed
        uint64_t look = 0;           // the last look that used it
    };
    std::unordered_map<xcb_window_t, Watched> watched_;
    uint64_t look_ = 1;  // the look under way
    std::unordered_set<xcb_window_t> own_;  // this connection's windows that are watched
    xcb_window_t root_ = XCB_WINDOW_NONE;     // watched once the first look sent the selection
    xcb_window_t checkWindow_ = XCB_WINDOW_NONE;  // the manager's check window being watched
    std::optional<std::vector<xcb_window_t>> clientList_;
};

}  // namespace pm::x11
