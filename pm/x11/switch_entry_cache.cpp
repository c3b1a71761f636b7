// switch_entry_cache.cpp - what a look read, dropped on the events that change it.
#include "pm/x11/switch_entry_cache.h"

namespace pm::x11 {
namespace {

// Unchecked: a window that went away since it was listed is simply left out of the list, and
// its error, arriving among the events, is dropped with them. (Discarding the error of a
// checked request instead walks XCB's list of pending requests: a look at a thousand windows
// would walk it a thousand times.)
void selectEvents(xcb_connection_t* c, xcb_window_t window, uint32_t mask) {
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

SwitchEntryCache::SwitchEntryCache(const xcb_setup_t* setup)
    : ownBase_(setup->resource_id_base), ownMask_(setup->resource_id_mask) {}

void SwitchEntryCache::watchOwn(xcb_window_t window) {
    own_.insert(window);
}

void SwitchEntryCache::watch(xcb_connection_t* c, xcb_window_t window) {
    if (window == XCB_WINDOW_NONE) return;
    const bool own = own_.contains(window);
    if (ours(window) && !own) return;
    const auto [it, added] = watched_.try_emplace(window);
    it->second.look = look_;
    if (added && !own) selectEvents(c, window, kWatchMask);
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
        // windows keep the events the layer selected.
        if (!own_.contains(w.first)) selectEvents(c, w.first, XCB_EVENT_MASK_NO_EVENT);
        return true;
    });
    ++look_;
}

void SwitchEntryCache::watchManager(xcb_connection_t* c, xcb_window_t checkWindow) {
    if (checkWindow != checkWindow_ && checkWindow != XCB_WINDOW_NONE && !ours(checkWindow))
        selectEvents(c, checkWindow, kWatchMask);
    checkWindow_ = checkWindow;
}

void SwitchEntryCache::storeManager(xcb_window_t checkWindow) {
    steadyManager_ = checkWindow != XCB_WINDOW_NONE && checkWindow == checkWindow_;
}

void SwitchEntryCache::note(const xcb_generic_event_t& event, const Atoms& atoms) {
    auto changed = [&](xcb_window_t window) {
        if (const auto it = watched_.find(window); it != watched_.end()) it->second.known.reset();
    };
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.atom == atoms._NET_WM_NAME || e.atom == XCB_ATOM_WM_NAME || e.atom == atoms._NET_WM_STATE ||
            e.atom == atoms._NET_WM_PID)
            changed(e.window);
        if (e.window == checkWindow_ && e.atom == atoms._NET_SUPPORTING_WM_CHECK) steadyManager_ = false;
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
        if (window == checkWindow_) {
            checkWindow_ = XCB_WINDOW_NONE;
            steadyManager_ = false;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace pm::x11
