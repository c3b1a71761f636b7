// switch_entry_cache.h - what the switch list learned of the desktop, kept while the X server
// tells of every change to it.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"
#include "pm/x11/entry_properties.h"
#include "pm/x11/window_manager.h"

#include <xcb/xcb.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pm::x11 {

// The switch list is read once a second, and the window manager and most windows' titles,
// states and process ids stay the same for hours. What a look read is kept only while this
// connection watches where it came from: the events that tell of its changes were selected
// before the requests that read it (in the same batch), so the server sends an event for every
// change made after those reads. Each such event drops what it changes, and the next look asks
// again. A look that finds nothing changed asks only for the manager's list: one round trip,
// whose answer also brings every event sent before it.
//
// What is kept of a window is trusted only while its watch is known to hold: a selection the
// server refused (the window did not exist yet, or no longer) comes back as an error with the
// selection's sequence number, and drops the window as if it had never been read, so that the
// next look reads and watches it afresh. The manager's check window is watched by the manager's
// watch alone: a look's bookkeeping never selects nor stops watching it, even where the manager
// lists it.
//
// A window whose changes cost more than reading it afresh is not watched: one that sent more
// events between two looks than a read of it has replies (a terminal or a browser tab renaming
// itself many times a second; each rename is the program's two title properties and the
// manager's two visible names) stops being watched at the end of the look that counted them,
// and is read at every look instead, in the same batch as the manager's list. What such a read
// finds is never kept, so no look takes it from the cache; after kSteadyLooksToWatchAgain looks
// in a row have read the same of it, it is watched again before the next read of it. Such a read
// leaves out WM_NAME where the last one found the title in _NET_WM_NAME (and asks it at once if
// that name has gone): the X server writes each reply on its own as it makes it, and the look
// waits again whenever it has read all that was written, so the fewer requests its batch holds,
// the sooner the server is through them and the fewer times the utility blocks.
class SwitchEntryCache {
public:
    // The event mask selected on another program's watched window.
    static constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // More events of a window between two looks than a read of it has replies: it is cheaper
    // read at every look than watched.
    static constexpr uint32_t kEventsWorthAWatch = kEntryPropertyCount;
    // Looks in a row that read the same of an unwatched window before it is watched again.
    static constexpr int kSteadyLooksToWatchAgain = 5;

    SwitchEntryCache(const xcb_setup_t* setup, const ManagerWatch& manager);

    // Whether `window` is one of this connection's.
    bool ours(xcb_window_t window) const { return (window & ~ownMask_) == ownBase_; }

    // A window of this connection, made with kWatchMask among its events (a frame): watched
    // from the start, without a selection that would replace the layer's own.
    void watchOwn(xcb_window_t window);
    // Sends the selection that makes `window` watched, unless it is watched already or left
    // unwatched (then only as watchIfSettled() does); it must precede the requests whose
    // replies are stored. Other windows of this connection are
    // never watched. A window that has gone is no error: the refusal is noted when it comes.
    void watch(xcb_connection_t* c, xcb_window_t window);

    // What is known of a window: its entry, and whether it is viewable when that was asked.
    struct Known {
        SwitchEntry entry;
        std::optional<bool> viewable;
    };

    // The windows read at every look because they are not watched.
    std::vector<xcb_window_t> unwatched() const;
    // Before a read of an unwatched window: watches it again if its last looks read the same of
    // it, so that this read can be kept. The window is not counted as used by the look.
    void watchIfSettled(xcb_connection_t* c, xcb_window_t window);

    // What is known of a watched window, unless something changed since it was read. A
    // window asked for by a look, or watched by it, is kept at the end of that look.
    const Known* use(xcb_window_t window);
    // Room for `windows` watched windows, before a look that may watch that many.
    void reserve(size_t windows) { watched_.reserve(windows); }
    // Keeps what was read of a watched window after watch() was sent. `titleFromFallback`: its
    // title came from a row of kEntryProperties that only stands in for the rows before it.
    void store(const Known& known, bool titleFromFallback);
    // Whether the next read of an unwatched window must ask the rows that only stand in for the
    // title (WM_NAME): unless its last read found the title before them. A read that leaves them
    // out and then finds no title asks them at once.
    bool readsTitleFallback(xcb_window_t window) const;
    // Ends a look: forgets the windows it neither used nor watched, and stops watching other
    // programs' windows forgotten, so that the cache holds no more than one look's windows;
    // stops watching the windows whose events since the last look cost more than reading them.
    void endLook(xcb_connection_t* c);

    // Drops what an event from the server shows to have changed: a property of an entry
    // (kEntryProperties), whether a window is mapped, or the window itself; or a watch the
    // server refused. Told before the manager's watch is.
    void note(const xcb_generic_event_t& event, const Atoms& atoms);

private:
    struct Watched;
    void watchRefused(const xcb_generic_error_t& error);
    // Selects kWatchMask on a window kept here, or stops watching it.
    void select(xcb_connection_t* c, xcb_window_t window, Watched& w);
    void unselect(xcb_connection_t* c, xcb_window_t window, Watched& w);
    // Whether the look's bookkeeping selects the events of `window` (not the layer's own windows
    // nor the manager's check window).
    bool selectable(xcb_window_t window) const;

    uint32_t ownBase_;
    uint32_t ownMask_;
    const ManagerWatch& manager_;
    struct Watched {
        std::optional<Known> known;  // what was last read; nullopt once something changed
        uint64_t look = 0;           // the last look that used it
        uint32_t watchSequence = 0;  // the request that selected its events; 0: not ours to send
        uint32_t events = 0;         // its events noted since the last look ended
        bool unwatched = false;      // its events are not selected: read at every look, never kept
        std::optional<Known> lastRead;  // unwatched: what the last look read of it
        int steadyLooks = 0;            // unwatched: looks in a row that read the same of it
        bool titleFromFallback = true;  // its last read took the title from WM_NAME (or found none)
    };
    std::unordered_map<xcb_window_t, Watched> watched_;
    uint64_t look_ = 1;  // the look under way
    std::unordered_set<xcb_window_t> own_;  // this connection's windows that are watched
};

}  // namespace pm::x11
