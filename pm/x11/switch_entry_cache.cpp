// switch_entry_cache.cpp - entries of watched windows, dropped on the events that change them.
#include "pm/x11/switch_entry_cache.h"

#include <unordered_set>

namespace pm::x11 {
namespace {

// Checked, and the error discarded: a window that went away since it was listed is simply
// left out of the list, not a failure worth a diagnostic.
void selectEvents(xcb_connection_t* c, xcb_window_t window, uint32_t mask) {
    xcb_discard_reply(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask).sequence);
}

}  // namespace

SwitchEntryCache::SwitchEntryCache(const xcb_setup_t* setup)
    : ownBase_(setup->resource_id_base), ownMask_(setup->resource_id_mask) {}

bool SwitchEntryCache::watchable(xcb_window_t window) const {
    return window != XCB_WINDOW_NONE && (window & ~ownMask_) != ownBase_;
}

void SwitchEntryCache::watch(xcb_connection_t* c, xcb_window_t window) {
    if (!watchable(window) || !watched_.try_emplace(window).second) return;
    selectEvents(c, window, kWatchMask);
}

const SwitchEntryCache::Known* SwitchEntryCache::find(xcb_window_t window) const {
    const auto it = watched_.find(window);
    return it == watched_.end() || !it->second ? nullptr : &*it->second;
}

void SwitchEntryCache::store(const Known& known) {
    if (const auto it = watched_.find(known.entry.hwnd); it != watched_.end()) it->second = known;
}

void SwitchEntryCache::note(const xcb_generic_event_t& event, const Atoms& atoms) {
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        const bool shown = e.atom == atoms._NET_WM_NAME || e.atom == XCB_ATOM_WM_NAME ||
                           e.atom == atoms._NET_WM_STATE || e.atom == atoms._NET_WM_PID;
        if (const auto it = watched_.find(e.window); shown && it != watched_.end()) it->second.reset();
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // Both events hold the window in the same place.
        const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        if (const auto it = watched_.find(window); it != watched_.end()) it->second.reset();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        watched_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        break;
    default:
        break;
    }
}

void SwitchEntryCache::keepOnly(xcb_connection_t* c, std::span<const xcb_window_t> listed) {
    if (watched_.empty()) return;
    const std::unordered_set<xcb_window_t> keep(listed.begin(), listed.end());
    std::erase_if(watched_, [&](const auto& w) {
        if (keep.contains(w.first)) return false;
        // Not listed any more (withdrawn, or gone with its DestroyNotify still on the way): no
        // longer watched, and asked afresh, watched again, if it comes back.
        selectEvents(c, w.first, XCB_EVENT_MASK_NO_EVENT);
        return true;
    });
}

}  // namespace pm::x11
