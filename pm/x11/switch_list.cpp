// switch_list.cpp - reading the top-level windows and their titles in few round trips.
#include "pm/x11/switch_list.h"

#include "pm/x11/event_inbox.h"
#include "pm/x11/xcb_ptr.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <unordered_map>

namespace pm::x11 {
namespace {

// More clients than this in _NET_CLIENT_LIST are not read (a quarter of a megabyte of ids):
// of a longer list, the newest this many.
constexpr uint32_t kMaxClients = 65536;

using PropertyPtr = XcbPtr<xcb_get_property_reply_t>;

// What is asked of one window: its title, state and process (unless they are known), and as
// the source needs it whether it is viewable, whether it is a client window (WM_STATE) and what
// it holds.
struct Probe {
    xcb_window_t window = XCB_WINDOW_NONE;
    size_t slot = 0;  // the root's child it stands under, which gives its place in the list
    // A request for each of kEntryProperties, in its order; none for a row left out.
    using Properties = std::array<std::optional<xcb_get_property_cookie_t>, kEntryPropertyCount>;
    std::optional<Properties> properties;
    std::optional<xcb_get_property_cookie_t> wmState;
    std::optional<xcb_query_tree_cookie_t> tree;
    std::optional<xcb_get_window_attributes_cookie_t> attributes;
};

// What came back for one probe.
struct Seen {
    std::optional<SwitchEntry> entry;  // as read, or as known; nullopt when the window has gone
    bool isClient = false;             // carries WM_STATE
    bool viewable = false;
    std::vector<xcb_window_t> children;
};

PropertyPtr collect(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
}

// What a probe asks besides the entry, which it asks only when the cache does not know it.
enum Ask : unsigned { kEntry = 0, kViewable = 1, kClient = 2, kChildren = 4 };

// One look's requests and what the cache knows, for the windows it asks of.
class Looker {
public:
    Looker(xcb_connection_t* c, const Atoms& atoms, SwitchEntryCache& cache) : c_(c), atoms_(atoms), cache_(cache) {}
    // The replies of reads sent ahead and never asked for are dropped as they come.
    ~Looker() {
        for (const auto& [window, p] : ahead_)
            for (const auto& cookie : *p.properties)
                if (cookie) xcb_discard_reply(c_, cookie->sequence);
    }
    Looker(const Looker&) = delete;
    Looker& operator=(const Looker&) = delete;

    // Sends ahead the reads of the windows the cache does not watch, which every look reads, so
    // that they travel with the request for the manager's list. A window watched again here
    // is watched before its read, which can then be kept. WM_NAME is left out where the last
    // read found the title before it.
    void readAhead(const std::vector<xcb_window_t>& windows) {
        for (const xcb_window_t window : windows) {
            cache_.watchIfSettled(c_, window);
            Probe p;
            p.window = window;
            p.properties = requestProperties(window, cache_.readsTitleFallback(window));
            ahead_.emplace(window, std::move(p));
        }
    }

    // Asks what `ask` says of `window`, and its entry with it (and whether it is viewable, if
    // `ask` says so) unless `entry` is false or the cache knows them. A window asked for its
    // entry is watched first, so that what is read can be kept.
    Probe request(xcb_window_t window, size_t slot, unsigned ask, bool entry = true) {
        if (const auto it = ahead_.find(window); entry && ask == kEntry && it != ahead_.end()) {
            Probe p = it->second;
            ahead_.erase(it);
            cache_.use(window);  // listed: kept at the end of the look
            p.slot = slot;
            return p;
        }
        Probe p;
        p.window = window;
        p.slot = slot;
        const SwitchEntryCache::Known* known = entry ? cache_.use(window) : nullptr;
        // Known enough: the entry, and whether the window is viewable where that is asked (the
        // answer kept, viewable or not: a map or unmap would have dropped it).
        const bool knownEnough = known && (!(ask & kViewable) || known->viewable.has_value());
        if (entry && !knownEnough) {
            cache_.watch(c_, window);
            p.properties = requestProperties(window, true);
            if (ask & kViewable) p.attributes = xcb_get_window_attributes(c_, window);
        }
        if (ask & kClient) p.wmState = xcb_get_property(c_, 0, window, atoms_.WM_STATE, atoms_.WM_STATE, 0, 1);
        if (ask & kChildren) p.tree = xcb_query_tree(c_, window);
        return p;
    }

    // One round trip: every probe was sent before any of their replies is read.
    std::vector<Seen> collectAll(std::span<const Probe> probes);

    // What the cache knows of a window whose entry was not asked.
    void known(xcb_window_t window, Seen& seen) {
        const SwitchEntryCache::Known* known = cache_.use(window);
        if (!known) return;
        seen.entry = known->entry;
        seen.viewable = known->viewable.value_or(false);
    }

    void reserve(size_t windows) { cache_.reserve(windows); }

    // The cache keeps the windows this look asked of or used, and no others.
    void finish() { cache_.endLook(c_); }

private:
    Seen collect(const Probe& p);
    // A request for each of kEntryProperties, in its order, but for the rows that only stand in
    // for the title unless `titleFallback`.
    Probe::Properties requestProperties(xcb_window_t window, bool titleFallback) {
        Probe::Properties asked;
        for (size_t i = 0; i < kEntryPropertyCount; ++i) {
            const EntryProperty& property = kEntryProperties[i];
            if (!property.titleFallback || titleFallback) asked[i] = requestProperty(window, property);
        }
        return asked;
    }
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, const EntryProperty& property) {
        return xcb_get_property(c_, 0, window, property.name.of(atoms_), property.type.of(atoms_), 0, property.longs);
    }

    xcb_connection_t* c_;
    const Atoms& atoms_;
    SwitchEntryCache& cache_;
    std::unordered_map<xcb_window_t, Probe> ahead_;  // reads sent ahead, not yet asked for
};

// Collects every reply of one probe, in any case, so none is left in XCB's queue.
Seen Looker::collect(const Probe& p) {
    Seen seen;
    if (p.wmState) {
        // A client window carries WM_STATE (ICCCM), unless it is withdrawn: the manager no longer
        // holds it, or not yet, whether or not the property was removed.
        const PropertyPtr wmState = pm::x11::collect(c_, *p.wmState);
        const auto state = valuesOf<uint32_t>(wmState.get());
        seen.isClient = wmState && wmState->type == atoms_.WM_STATE &&
                        !(!state.empty() && state.front() == XCB_ICCCM_WM_STATE_WITHDRAWN);
    }
    if (p.tree) {
        if (auto tree = reply<xcb_query_tree_reply_t>(c_, *p.tree, xcb_query_tree_reply)) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            seen.children.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    if (p.attributes) {
        auto attributes =
            reply<xcb_get_window_attributes_reply_t>(c_, *p.attributes, xcb_get_window_attributes_reply);
        seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    if (!p.properties) {
        known(p.window, seen);
        return seen;
    }
    const Probe::Properties& asked = *p.properties;
    std::array<PropertyPtr, kEntryPropertyCount> read;
    for (size_t i = 0; i < read.size(); ++i)
        if (asked[i]) read[i] = pm::x11::collect(c_, *asked[i]);
    // The window may have gone since it was listed: then every request failed.
    if (std::ranges::none_of(read, [](const PropertyPtr& r) { return bool(r); })) return seen;

    // The entry from what was read, with or without the rows that only stand in for the title.
    auto entryOf = [&](bool titleFallback) {
        SwitchEntry entry;
        entry.hwnd = p.window;
        for (size_t i = 0; i < read.size(); ++i) {
            const EntryProperty& property = kEntryProperties[i];
            property.apply(entry, property.titleFallback && !titleFallback ? nullptr : read[i].get(), atoms_);
        }
        return entry;
    };
    SwitchEntry entry = entryOf(false);
    const bool titleFromFallback = entry.title.empty();
    if (titleFromFallback) {
        // No title before the rows that stand in for it: any of them left out (the name that
        // gave the title last time is gone) is asked now, one round trip more.
        Probe::Properties late;
        for (size_t i = 0; i < read.size(); ++i)
            if (kEntryProperties[i].titleFallback && !asked[i]) late[i] = requestProperty(p.window, kEntryProperties[i]);
        for (size_t i = 0; i < read.size(); ++i)
            if (late[i]) read[i] = pm::x11::collect(c_, *late[i]);
        entry = entryOf(true);
    }
    cache_.store({entry, p.attributes ? std::optional(seen.viewable) : std::nullopt}, titleFromFallback);
    seen.entry = std::move(entry);
    return seen;
}

// Every request asked so far is sent before any reply is read: one round trip. (XCB sends
// only what overflows its buffer; the rest would wait until one of its replies is awaited.)
// The replies are then taken in the order of their requests, each as soon as the server has
// written it, so that reading them overlaps the server's making the rest: Xvfb writes each reply
// to a local client on its own, and a reader that first waits for the whole batch takes as long
// again to go through it once the server is done.
void sendAll(xcb_connection_t* c) { xcb_flush(c); }

std::vector<Seen> Looker::collectAll(std::span<const Probe> probes) {
    std::vector<Seen> seen;
    sendAll(c_);
    seen.reserve(probes.size());
    for (const Probe& p : probes) seen.push_back(collect(p));
    return seen;
}

// Every one of `windows` asked `ask` and its entry, in one round trip.
std::vector<Seen> probeWindows(Looker& look, std::span<const xcb_window_t> windows, unsigned ask) {
    std::vector<Probe> probes;
    probes.reserve(windows.size());
    look.reserve(windows.size());
    for (xcb_window_t w : windows) probes.push_back(look.request(w, 0, ask));
    return look.collectAll(probes);
}

std::vector<SwitchEntry> listed(Looker& look, std::span<const xcb_window_t> windows) {
    std::vector<SwitchEntry> entries;
    entries.reserve(windows.size());
    for (Seen& s : probeWindows(look, windows, kEntry))
        if (s.entry) entries.push_back(std::move(*s.entry));
    return entries;
}

// Without a manager every viewable window on the root is a candidate; only titled ones are
// programs.
std::vector<SwitchEntry> viewableTitled(Looker& look, std::span<const xcb_window_t> windows) {
    std::vector<SwitchEntry> entries;
    for (Seen& s : probeWindows(look, windows, kViewable))
        if (s.entry && s.viewable && !s.entry->title.empty()) entries.push_back(std::move(*s.entry));
    return entries;
}

// A manager that keeps no client list (twm, weston's X window manager) reparents each program's
// window into a frame of its own: the program's window is the one with WM_STATE, the root's
// child itself or one of that child's children (ICCCM). Iconic clients are listed too. The
// root's children are asked only whether they are clients and what they hold; entries are
// asked of the clients among them and of their children, together with whether those are.
std::vector<SwitchEntry> managedClients(Looker& look, std::span<const xcb_window_t> windows) {
    std::vector<Probe> top;
    top.reserve(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) top.push_back(look.request(windows[i], i, kClient | kChildren, false));
    const auto frames = look.collectAll(top);
    std::vector<Probe> inner;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].isClient) {
            inner.push_back(look.request(windows[i], i, kEntry));
            continue;
        }
        for (xcb_window_t child : frames[i].children) inner.push_back(look.request(child, i, kClient));
    }
    auto seen = look.collectAll(inner);
    std::vector<std::vector<SwitchEntry>> bySlot(windows.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        // A root's child asked here is a client already; a child of one counts if it is one.
        const bool client = inner[i].window == windows[inner[i].slot] || seen[i].isClient;
        if (client && seen[i].entry) bySlot[inner[i].slot].push_back(std::move(*seen[i].entry));
    }
    std::vector<SwitchEntry> entries;
    for (auto& slot : bySlot) std::ranges::move(slot, std::back_inserter(entries));
    return entries;
}

// The windows of the manager's client list, given the reply to a request for its start. Of a
// list longer than kMaxClients, the newest are asked for in one more round trip.
std::optional<std::vector<xcb_window_t>> clientWindows(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root,
                                                       PropertyPtr start) {
    if (!start || start->type != XCB_ATOM_WINDOW) return std::nullopt;
    if (start->bytes_after == 0) return valuesOf<xcb_window_t>(start.get());
    const uint32_t total = (static_cast<uint32_t>(xcb_get_property_value_length(start.get())) + start->bytes_after) / 4;
    const PropertyPtr newest = collect(c, xcb_get_property(c, 0, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW,
                                                           total - kMaxClients, kMaxClients));
    if (!newest || newest->type != XCB_ATOM_WINDOW) return std::nullopt;
    return valuesOf<xcb_window_t>(newest.get());
}

xcb_get_property_cookie_t requestClientList(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root) {
    return xcb_get_property(c, 0, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, kMaxClients);
}

}  // namespace

SwitchList::SwitchList(const xcb_setup_t* setup, const Atoms& atoms)
    : atoms_(atoms), cache_(setup, manager_), inbox_([this](const xcb_generic_event_t& event) { note(event); }) {}

void SwitchList::note(const xcb_generic_event_t& event) {
    cache_.note(event, atoms_);  // first: a refused watch of the check window is the manager's until it is told
    manager_.note(event, atoms_);
}

std::optional<SwitchListing> SwitchList::query(xcb_connection_t* c, xcb_window_t root) {
    manager_.watch(c, SwitchEntryCache::kWatchMask, !cache_.ours(manager_.checkWindow()));
    if (manager_.steady()) {
        // The same manager as at the last look: only its list is asked, with the reads of the
        // windows not watched (none on a quiet desktop). The answer comes after every event the
        // server sent before it, so a change of the manager or of a window known is noted before
        // anything known is used.
        Looker look(c, atoms_, cache_);
        look.readAhead(cache_.unwatched());
        auto windows = clientWindows(c, atoms_, root, collect(c, requestClientList(c, atoms_, root)));
        inbox_.takeQueued();
        if (manager_.steady() && windows) {
            SwitchListing listing{SwitchListSource::ClientList, listed(look, *windows)};
            look.finish();
            return listing;
        }
    }

    // First round trip: is there a manager, its list, and the window tree in case there is none.
    auto managerLook = manager_.request(c, atoms_, root);
    const auto clientListCookie = requestClientList(c, atoms_, root);
    const auto treeCookie = xcb_query_tree(c, root);
    const auto rootCookie = xcb_get_window_attributes(c, root);
    const bool ewmh = manager_.collect(c, atoms_, managerLook);
    PropertyPtr clientList = collect(c, clientListCookie);
    const auto tree = reply<xcb_query_tree_reply_t>(c, treeCookie, xcb_query_tree_reply);
    const auto rootAttributes =
        reply<xcb_get_window_attributes_reply_t>(c, rootCookie, xcb_get_window_attributes_reply);
    const auto windows = ewmh ? clientWindows(c, atoms_, root, std::move(clientList)) : std::nullopt;
    manager_.settle(windows.has_value());
    // Every change the server made before it answered is among the events read with these
    // replies: what they change is not taken from the cache below (nor the manager just kept).
    inbox_.takeQueued();

    Looker look(c, atoms_, cache_);
    std::optional<SwitchListing> listing;
    if (windows) {
        listing = SwitchListing{SwitchListSource::ClientList, listed(look, *windows)};
    } else if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const std::span<const xcb_window_t> top{children,
                                                static_cast<size_t>(xcb_query_tree_children_length(tree.get()))};
        if (managerRedirects(rootAttributes.get()))
            listing = SwitchListing{SwitchListSource::ManagedTree, managedClients(look, top)};
        else
            listing = SwitchListing{SwitchListSource::RootChildren, viewableTitled(look, top)};
    }
    if (listing) look.finish();
    return listing;
}

const char* nameOf(SwitchListSource source) {
    switch (source) {
    case SwitchListSource::ClientList: return "the window manager's client list";
    case SwitchListSource::ManagedTree: return "the managed windows under the root";
    case SwitchListSource::RootChildren: return "the root's titled windows (no window manager)";
    }
    return "?";
}

}  // namespace pm::x11
