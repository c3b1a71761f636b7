// switch_entry_cache.h - what the switch list learned of other programs' windows, kept while
// the X server tells of every change to it.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pm::x11 {

// The switch list is read once a second, and most windows' titles, states and process ids
// stay the same for hours. An entry is kept only for a window this connection watches: its
// property changes and its end (PropertyChangeMask, StructureNotifyMask) were selected in the
// same batch as, and before, the requests that read the entry, so the server sends an event for
// every change made after those reads. Each such event drops the entry, and the next look asks
// the window afresh. A look whose windows are all known costs one round trip.
class SwitchEntryCache {
public:
    // The event mask selected on a watched window.
    static constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

    explicit SwitchEntryCache(const xcb_setup_t* setup);

    // Windows of this connection are never watched: selecting events on them would replace the
    // events the layer itself selected there.
    bool watchable(xcb_window_t window) const;
    // Sends the selection that makes `window` watched, unless it is watched already; it must
    // precede the requests whose replies are stored. A window that has gone is no error.
    void watch(xcb_connection_t* c, xcb_window_t window);

    // What is known of a window: its entry, and whether it is viewable when that was asked.
    struct Known {
        SwitchEntry entry;
        std::optional<bool> viewable;
    };

    // What is known of a watched window, unless something changed since it was read.
    const Known* find(xcb_window_t window) const;
    // Keeps what was read of a watched window after watch() was sent.
    void store(const Known& known);
    // Drops what an event from the server shows to have changed: a title, a state, a
    // process id, whether the window is mapped, or the window itself.
    void note(const xcb_generic_event_t& event, const Atoms& atoms);
    // Forgets every window but `listed` (the windows of the look just made) and stops
    // watching the ones forgotten, so that the cache holds no more than one look's windows.
    void keepOnly(xcb_connection_t* c, std::span<const xcb_window_t> listed);

    size_t watchedCount() const { return watched_.size(); }

private:
    uint32_t ownBase_;
    uint32_t ownMask_;
    // Every watched window, with what was last read of it; nullopt once something changed.
    std::unordered_map<xcb_window_t, std::optional<Known>> watched_;
};

}  // namespace pm::x11
