// switch_list.cpp - reading the top-level windows and their titles in few round trips.
#include "pm/x11/switch_list.h"

#include "pm/x11/xcb_ptr.h"

#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

namespace pm::x11 {
namespace {

// More clients than this in _NET_CLIENT_LIST are not read (a quarter of a megabyte of ids).
constexpr uint32_t kMaxClients = 65536;

using PropertyPtr = XcbPtr<xcb_get_property_reply_t>;

// What is asked of one window: its title and state, and, while looking for the client windows
// of a manager without a client list, whether it is one (WM_STATE) and what it holds.
struct Probe {
    xcb_window_t window = XCB_WINDOW_NONE;
    size_t slot = 0;  // the root's child it stands under, which gives its place in the list
    xcb_get_property_cookie_t netName{};
    xcb_get_property_cookie_t name{};
    xcb_get_property_cookie_t state{};
    xcb_get_property_cookie_t pid{};
    std::optional<xcb_get_property_cookie_t> wmState;
    std::optional<xcb_query_tree_cookie_t> tree;
    std::optional<xcb_get_window_attributes_cookie_t> attributes;
};

// What came back for one probe.
struct Seen {
    std::optional<SwitchEntry> entry;  // nullopt when the window has gone
    bool isClient = false;             // carries WM_STATE
    bool viewable = false;
    std::vector<xcb_window_t> children;
};

PropertyPtr collect(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
}

std::span<const uint8_t> bytesOf(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return {};
    return {static_cast<const uint8_t*>(xcb_get_property_value(r)),
            static_cast<size_t>(xcb_get_property_value_length(r))};
}

// WM_NAME is text (ICCCM): in Latin-1, compound text or, as many programs set it, UTF-8. A
// WM_NAME of any other type holds no title, whatever its bytes spell.
bool isText(const Atoms& atoms, const xcb_get_property_reply_t* r) {
    return r && (r->type == XCB_ATOM_STRING || r->type == atoms.UTF8_STRING || r->type == atoms.COMPOUND_TEXT);
}

template <class T>
std::vector<T> valuesOf(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return {};
    std::vector<T> values(static_cast<size_t>(xcb_get_property_value_length(r)) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(r), values.size() * sizeof(T));
    return values;
}

enum class Ask { Title, TitleAndViewable, TitleAndClient, TitleClientAndChildren };

Probe request(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, size_t slot, Ask ask) {
    Probe p;
    p.window = window;
    p.slot = slot;
    p.netName = xcb_get_property(c, 0, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, 0, kTitleFetchLongs);
    p.name = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleFetchLongs);
    p.state = xcb_get_property(c, 0, window, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 0, 32);
    p.pid = xcb_get_property(c, 0, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1);
    if (ask == Ask::TitleAndViewable) p.attributes = xcb_get_window_attributes(c, window);
    if (ask == Ask::TitleAndClient || ask == Ask::TitleClientAndChildren)
        p.wmState = xcb_get_property(c, 0, window, atoms.WM_STATE, atoms.WM_STATE, 0, 1);
    if (ask == Ask::TitleClientAndChildren) p.tree = xcb_query_tree(c, window);
    return p;
}

// Collects every reply of one probe, in any case, so none is left in XCB's queue.
Seen collect(xcb_connection_t* c, const Atoms& atoms, const Probe& p) {
    const PropertyPtr netName = collect(c, p.netName);
    const PropertyPtr name = collect(c, p.name);
    const PropertyPtr state = collect(c, p.state);
    const PropertyPtr pid = collect(c, p.pid);
    Seen seen;
    if (p.wmState) {
        const PropertyPtr wmState = collect(c, *p.wmState);
        seen.isClient = wmState && wmState->type == atoms.WM_STATE;
    }
    if (p.tree) {
        if (auto tree = reply<xcb_query_tree_reply_t>(c, *p.tree, xcb_query_tree_reply)) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            seen.children.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    if (p.attributes) {
        auto attributes = reply<xcb_get_window_attributes_reply_t>(c, *p.attributes, xcb_get_window_attributes_reply);
        seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window may have gone since it was listed: then every request failed.
    if (!netName && !name) return seen;

    SwitchEntry entry;
    entry.hwnd = p.window;
    auto title = bytesOf(netName.get());
    if (title.empty() && isText(atoms, name.get())) title = bytesOf(name.get());
    entry.title.assign(title.begin(), title.end());
    const auto states = valuesOf<xcb_atom_t>(state.get());
    entry.hidden = std::ranges::find(states, atoms._NET_WM_STATE_SKIP_TASKBAR) != states.end();
    if (const auto pids = valuesOf<uint32_t>(pid.get()); !pids.empty()) entry.pid = pids.front();
    seen.entry = std::move(entry);
    return seen;
}

// The replies of a batch come in the order of its requests, and the server writes them out in
// pieces as its buffer fills. A GetInputFocus sent after the batch answers last: once its reply
// is in, every reply of the batch is in XCB's queue. XCB's non-blocking poll for that reply reads
// whatever the socket holds (keeping the replies of earlier requests for their cookies), and the
// socket is waited on only while the reply is still missing, so the reader blocks once for each
// piece the server writes and never sleeps on a guess of the server's speed. Sleeping through
// the batch instead (for as long as earlier batches took) blocks less often but answers later:
// Xvfb writes a hundred windows' replies in about a dozen small pieces and, measured, its last
// pieces came half a millisecond after such a sleep ended, however long the sleep had been.
void awaitBatch(xcb_connection_t* c, xcb_get_input_focus_cookie_t last) {
    constexpr int kQuietMs = 1000;  // nothing for that long: XCB's own blocking wait takes over
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        // 1 once the reply, an error, or a broken connection is there: nothing more will come.
        if (xcb_poll_for_reply(c, last.sequence, &answer, &error)) {
            std::free(answer);
            std::free(error);
            return;
        }
        const int ready = ::poll(&fd, 1, kQuietMs);
        if (ready == 0 || (ready < 0 && errno != EINTR)) return;
    }
}

// One round trip: the probes were all sent before any of their replies is read.
std::vector<Seen> probeAll(xcb_connection_t* c, const Atoms& atoms, std::span<const Probe> probes) {
    std::vector<Seen> seen;
    if (probes.empty()) return seen;  // nothing was asked: no reply to wait for
    const auto last = xcb_get_input_focus(c);
    // XCB sends only what overflows its buffer; the rest would wait until one of its replies
    // is awaited, which with a few hundred windows costs another round trip.
    xcb_flush(c);
    awaitBatch(c, last);
    seen.reserve(probes.size());
    for (const Probe& p : probes) seen.push_back(collect(c, atoms, p));
    return seen;
}

// Every one of `windows` asked `ask`, in one round trip.
std::vector<Seen> probeWindows(xcb_connection_t* c, const Atoms& atoms, std::span<const xcb_window_t> windows, Ask ask) {
    std::vector<Probe> probes;
    probes.reserve(windows.size());
    for (xcb_window_t w : windows) probes.push_back(request(c, atoms, w, 0, ask));
    return probeAll(c, atoms, probes);
}

std::vector<SwitchEntry> listed(const Atoms& atoms, xcb_connection_t* c, std::span<const xcb_window_t> windows) {
    std::vector<SwitchEntry> entries;
    for (Seen& s : probeWindows(c, atoms, windows, Ask::Title))
        if (s.entry) entries.push_back(std::move(*s.entry));
    return entries;
}

// Without a manager every viewable window on the root is a candidate; only titled ones are
// programs.
std::vector<SwitchEntry> viewableTitled(const Atoms& atoms, xcb_connection_t* c, std::span<const xcb_window_t> windows) {
    std::vector<SwitchEntry> entries;
    for (Seen& s : probeWindows(c, atoms, windows, Ask::TitleAndViewable))
        if (s.entry && s.viewable && !s.entry->title.empty()) entries.push_back(std::move(*s.entry));
    return entries;
}

// A manager that keeps no client list (twm, weston's X window manager) reparents each program's
// window into a frame of its own: the program's window is the one with WM_STATE, the root's
// child itself or one of that child's children (ICCCM). Iconic clients are listed too.
std::vector<SwitchEntry> managedClients(const Atoms& atoms, xcb_connection_t* c, std::span<const xcb_window_t> windows) {
    std::vector<Probe> probes;
    probes.reserve(windows.size());
    for (size_t i = 0; i < windows.size(); ++i)
        probes.push_back(request(c, atoms, windows[i], i, Ask::TitleClientAndChildren));
    std::vector<std::vector<SwitchEntry>> bySlot(windows.size());
    std::vector<Probe> inner;
    auto top = probeAll(c, atoms, probes);
    for (size_t i = 0; i < top.size(); ++i) {
        if (top[i].isClient && top[i].entry) {
            bySlot[i].push_back(std::move(*top[i].entry));
            continue;
        }
        for (xcb_window_t child : top[i].children) inner.push_back(request(c, atoms, child, i, Ask::TitleAndClient));
    }
    auto nested = probeAll(c, atoms, inner);
    for (size_t i = 0; i < nested.size(); ++i)
        if (nested[i].isClient && nested[i].entry) bySlot[inner[i].slot].push_back(std::move(*nested[i].entry));
    std::vector<SwitchEntry> entries;
    for (auto& slot : bySlot) std::ranges::move(slot, std::back_inserter(entries));
    return entries;
}

}  // namespace

std::optional<SwitchListing> querySwitchList(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root,
                                             ManagerWatch& manager) {
    // First round trip: is there a manager, its list, and the window tree in case there is none.
    auto managerLook = manager.request(c, atoms, root);
    const auto clientListCookie =
        xcb_get_property(c, 0, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, kMaxClients);
    const auto treeCookie = xcb_query_tree(c, root);
    const auto rootCookie = xcb_get_window_attributes(c, root);
    const bool ewmh = manager.collect(c, atoms, managerLook);
    const PropertyPtr clientList = collect(c, clientListCookie);
    const auto tree = reply<xcb_query_tree_reply_t>(c, treeCookie, xcb_query_tree_reply);
    const auto rootAttributes =
        reply<xcb_get_window_attributes_reply_t>(c, rootCookie, xcb_get_window_attributes_reply);

    if (ewmh && clientList && clientList->type == XCB_ATOM_WINDOW) {
        const auto windows = valuesOf<xcb_window_t>(clientList.get());
        return SwitchListing{SwitchListSource::ClientList, listed(atoms, c, windows)};
    }
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::span<const xcb_window_t> windows{children, static_cast<size_t>(xcb_query_tree_children_length(tree.get()))};
    if (managerRedirects(rootAttributes.get()))
        return SwitchListing{SwitchListSource::ManagedTree, managedClients(atoms, c, windows)};
    return SwitchListing{SwitchListSource::RootChildren, viewableTitled(atoms, c, windows)};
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
