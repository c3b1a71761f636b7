// switch_list.h - the list of other programs' top-level windows, as the display knows it.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"
#include "pm/x11/event_inbox.h"
#include "pm/x11/switch_entry_cache.h"
#include "pm/x11/window_manager.h"
#include "pm/x11/xcb_ptr.h"

#include <optional>
#include <vector>

namespace pm::x11 {

// Where the windows of a switch list were found.
enum class SwitchListSource {
    ClientList,    // the EWMH manager's _NET_CLIENT_LIST, oldest first
    ManagedTree,   // a manager without that list: the ICCCM client windows (with WM_STATE)
                   // among the root's children and their children, in stacking order
    RootChildren,  // no manager: the root's viewable, titled children in stacking order
};

struct SwitchListing {
    SwitchListSource source = SwitchListSource::ClientList;
    std::vector<SwitchEntry> entries;
};

// The switch list as this connection keeps it, in one place: the window manager as the last
// look confirmed it, with the watch on its check window; what the looks read of other programs'
// windows; and the inbox every event of the connection comes in by, which tells each event here
// as it is taken, so that what is kept is right whoever reads the event first.
class SwitchList {
public:
    // `atoms` are read at each use: they may be interned after this is made.
    SwitchList(const xcb_setup_t* setup, const Atoms& atoms);
    SwitchList(const SwitchList&) = delete;
    SwitchList& operator=(const SwitchList&) = delete;

    // The connection's events, for the driver's loop and its waits.
    EventInbox& inbox() { return inbox_; }
    // The manager, for the driver's own looks at it (decorations, activation).
    ManagerWatch& manager() { return manager_; }
    // One of the program's frames, made with SwitchEntryCache::kWatchMask among its events.
    void watchOwn(xcb_window_t frame) { cache_.watchOwn(frame); }

    // Stacking order is bottom first, so newer windows come later in every source. Every
    // request of one step is in flight at once: a query costs two round trips with an EWMH
    // manager's list (three when it finds that manager changed since the last query), and at
    // most three without one, however many windows exist (one more for a client list longer
    // than the layer reads at once); with an EWMH manager, one when the manager and every
    // listed window are known. Windows that vanish meanwhile are left out. Events read on the
    // way are held in the inbox for the driver's loop. nullopt when no list could be read.
    std::optional<SwitchListing> query(xcb_connection_t* c, xcb_window_t root);

private:
    void note(const xcb_generic_event_t& event);

    const Atoms& atoms_;
    ManagerWatch manager_;
    SwitchEntryCache cache_;
    EventInbox inbox_;
};

// A short name of a source, for diagnostics.
const char* nameOf(SwitchListSource source);

}  // namespace pm::x11
