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

bool SwitchEntryCache::selectable(xcb_window_t window) const {
    return !own_.contains(window) && window != manager_.watched();
}

void SwitchEntryCache::select(xcb_connection_t* c, xcb_window_t window, Watched& w) {
    w.watchSequence = selectEvents(c, window, kWatchMask);
    w.unwatched = false;
    w.lastRead.reset();
    w.steadyLooks = 0;
    w.events = 0;
}

void SwitchEntryCache::unselect(xcb_connection_t* c, xcb_window_t window, Watched& w) {
    // A refusal of this request says nothing of a watch: its sequence is not kept.
    selectEvents(c, window, XCB_EVENT_MASK_NO_EVENT);
    w.unwatched = true;
    w.known.reset();
}

void SwitchEntryCache::watch(xcb_connection_t* c, xcb_window_t window) {
    if (window == XCB_WINDOW_NONE) return;
    const bool own = own_.contains(window);
    if (ours(window) && !own) return;
    const auto [it, added] = watched_.try_emplace(window);
    it->second.look = look_;
    // The manager's check window is selected already, by the manager's watch.
    if (added && selectable(window)) select(c, window, it->second);
    else watchIfSettled(c, window);
}

std::vector<xcb_window_t> SwitchEntryCache::unwatched() const {
    std::vector<xcb_window_t> windows;
    for (const auto& [window, w] : watched_)
        if (w.unwatched) windows.push_back(window);
    return windows;
}

void SwitchEntryCache::watchIfSettled(xcb_connection_t* c, xcb_window_t window) {
    const auto it = watched_.find(window);
    if (it != watched_.end() && it->second.unwatched && it->second.steadyLooks >= kSteadyLooksToWatchAgain)
        select(c, window, it->second);
}

const SwitchEntryCache::Known* SwitchEntryCache::use(xcb_window_t window) {
    const auto it = watched_.find(window);
    if (it == watched_.end()) return nullptr;
    it->second.look = look_;
    return it->second.known ? &*it->second.known : nullptr;
}

bool SwitchEntryCache::readsTitleFallback(xcb_window_t window) const {
    const auto it = watched_.find(window);
    return it == watched_.end() || it->second.titleFromFallback;
}

void SwitchEntryCache::store(const Known& known, bool titleFromFallback) {
    const auto it = watched_.find(known.entry.hwnd);
    if (it == watched_.end()) return;
    Watched& w = it->second;
    w.titleFromFallback = titleFromFallback;
    if (!w.unwatched) {
        w.known = known;
        return;
    }
    // Not kept: no event would tell of its next change. Only whether it settled is noted.
    const bool same = w.lastRead && w.lastRead->viewable == known.viewable &&
                      w.lastRead->entry.title == known.entry.title && w.lastRead->entry.hidden == known.entry.hidden &&
                      w.lastRead->entry.pid == known.entry.pid &&
                      w.lastRead->entry.titleContinues == known.entry.titleContinues;
    w.steadyLooks = same ? w.steadyLooks + 1 : 0;
    w.lastRead = known;
}

void SwitchEntryCache::endLook(xcb_connection_t* c) {
    for (auto it = watched_.begin(); it != watched_.end();) {
        auto& [window, w] = *it;
        if (w.look == look_) {
            // Its events since the last look cost more than a read of it: read at every look.
            if (!w.unwatched && w.events > kEventsWorthAWatch && selectable(window)) unselect(c, window, w);
            w.events = 0;
            ++it;
            continue;
        }
        // Not listed any more (withdrawn, or gone with its DestroyNotify still on the way): no
        // longer watched, and asked afresh, watched again, if it comes back. The layer's own
        // windows keep the events the layer selected, and the manager's check window stays
        // watched for the manager.
        if (!w.unwatched && selectable(window)) selectEvents(c, window, XCB_EVENT_MASK_NO_EVENT);
        it = watched_.erase(it);
    }
    ++look_;
}

void SwitchEntryCache::note(const xcb_generic_event_t& event, const Atoms& atoms) {
    auto counted = [&](xcb_window_t window) {
        const auto it = watched_.find(window);
        if (it != watched_.end()) ++it->second.events;
        return it;
    };
    auto changed = [&](xcb_window_t window) {
        if (const auto it = counted(window); it != watched_.end()) it->second.known.reset();
    };
    switch (event.response_type & 0x7F) {
    case 0:
        watchRefused(reinterpret_cast<const xcb_generic_error_t&>(event));
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (changesEntry(e.atom, atoms))
            changed(e.window);
        else
            counted(e.window);  // a property the entry does not hold (the manager's visible name)
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        counted(reinterpret_cast<const xcb_configure_notify_event_t&>(event).window);
        break;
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
