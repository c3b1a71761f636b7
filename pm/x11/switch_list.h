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

// Stacking order is bottom first, so newer windows come later in every source. Every request
// of one step is in flight at once: a query costs two round trips with an EWMH manager's list
// (three when it finds that manager changed since the last query), and at most three without
// one, however many windows exist (one more for a client list longer than the layer reads at
// once); with an EWMH manager, one when
// `cache` knows the manager and every listed window. Windows that vanish meanwhile are left
// out. Events read on the way are taken by `inbox`, which notes them in `cache`, and held
// there for the caller to handle. nullopt when no list could be read.
std::optional<SwitchListing> querySwitchList(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root,
                                             ManagerWatch& manager, SwitchEntryCache& cache, EventInbox& inbox);

// A short name of a source, for diagnostics.
const char* nameOf(SwitchListSource source);

}  // namespace pm::x11
