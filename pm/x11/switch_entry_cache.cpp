// switch_entry_cache.cpp - what a look read, dropped on the events that change it.
#include "pm/x11/switch_entry_cache.h"

namespace pm::x11 {
namespace {

// Unchecked: a window that went away since it was listed is simply left out of the list, and
// the error comes among the events, with the request's sequence number, which note() matches.
// (Discarding the error of a checked request instead walks XCB's list of pending requests: a
// look at a thousand windows would walk it a thousand times.) Returns that sequence number.
uint32_t selectEvents(xcb_connection_t* c, xcb_window_t window, uint32_t mask) {
    return xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask).sequence;
}

}  // namespace

SwitchEntryCache::SwitchEntryCache(const xcb_setup_t* setup, const ManagerWatch& manager)
    : ownBase_(setup->resource_id_base), ownMask_(setup->resource_id_mask), manager_(manager) {}

void SwitchEntryCache::watchOwn(xcb_window_t window) {
    own_.insert(window);
}

void SwitchEntryCache::watch(xcb_connection_t* c, xcb_window_t window) {
    if (window == XCB_WINDOW_NONE) return;
    const bool own = own_.contains(window);
    if (ours(window) && !own) return;
    const auto [it, added] = watched_.try_emplace(window);
    it->second.look = look_;
    // The manager's check window is selected already, by the manager's watch.
    if (added && !own && window != manager_.watched()) it->second.watchSequence = selectEvents(c, window, kWatchMask);
}

const SwitchEntryCache::Known* SwitchEntryCache::use(xcb_window_t window) {
    const auto it = watched_.find(window);
    if (it == watched_.end()) return nullptr;
    it->second.look = look_;
    return it->second.known ? &*it->second.known : nullptr;
}

void SwitchEntryCache::store(const Known& known) {
    if (const auto it = watched_.find(known.entry.hwnd); it != watched_.end()) it->second.known = known;
}

void SwitchEntryCache::endLook(xcb_connection_t* c) {
    std::erase_if(watched_, [&](const auto& w) {
        if (w.second.look == look_) return false;
        // Not listed any more (withdrawn, or gone with its DestroyNotify still on the way): no
        // longer watched, and asked afresh, watched again, if it comes back. The layer's own
        // windows keep the events the layer selected, and the manager's check window stays
        // watched for the manager.
        if (!own_.contains(w.first) && w.first != manager_.watched()) selectEvents(c, w.first, XCB_EVENT_MASK_NO_EVENT);
        return true;
    });
    ++look_;
}

void SwitchEntryCache::note(const xcb_generic_event_t& event, const Atoms& atoms) {
    auto changed = [&](xcb_window_t window) {
        if (const auto it = watched_.find(window); it != watched_.end()) it->second.known.reset();
    };
    switch (event.response_type & 0x7F) {
    case 0:
        watchRefused(reinterpret_cast<const xcb_generic_error_t&>(event));
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (changesEntry(e.atom, atoms)) changed(e.window);
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
        // Both events hold the window in the same place.
        changed(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
        break;
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        watched_.erase(window);
        own_.erase(window);
        break;
    }
    default:
        break;
    }
}

void SwitchEntryCache::watchRefused(const xcb_generic_error_t& error) {
    if (error.error_code != XCB_WINDOW || error.major_code != XCB_CHANGE_WINDOW_ATTRIBUTES) return;
    const xcb_window_t window = error.resource_id;
    // Only the refusal of the selection that watches the window counts: an earlier one's (the
    // same id, an ended window's) says nothing of the watch that holds now.
    const bool managerWatch = manager_.refusesWatch(error);
    if (const auto it = watched_.find(window);
        it != watched_.end() && (managerWatch || it->second.watchSequence == error.full_sequence))
        watched_.erase(it);
}

}  // namespace pm::x11
