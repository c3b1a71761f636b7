// switch_list.cpp - reading the top-level windows and their titles in two round trips.
#include "pm/x11/switch_list.h"

#include "pm/x11/xcb_ptr.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

namespace pm::x11 {
namespace {

// More clients than this in _NET_CLIENT_LIST are not read (a quarter of a megabyte of ids).
constexpr uint32_t kMaxClients = 65536;

struct TitleRequests {
    xcb_window_t window;
    std::optional<xcb_get_window_attributes_cookie_t> attributes;  // only without a manager
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t pid;
};

using PropertyPtr = XcbPtr<xcb_get_property_reply_t>;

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

TitleRequests requestTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, bool needAttributes) {
    TitleRequests t{window, std::nullopt,
                    xcb_get_property(c, 0, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, 0, kTitleFetchLongs),
                    xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleFetchLongs),
                    xcb_get_property(c, 0, window, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 0, 32),
                    xcb_get_property(c, 0, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1)};
    if (needAttributes) t.attributes = xcb_get_window_attributes(c, window);
    return t;
}

// The server writes each reply out the moment it has made it, so a reader that keeps up is
// woken once for every reply: some seventy times a query with a hundred windows, which cost
// the waiting utility more than everything else it does, and slowed the server down too.
// Once the first reply is there, the others are given the time the server takes to make them
// (Xvfb: 2 to 4 us a request) and then read in a few goes. Sleeping less than the server
// needs leaves a few wake-ups; sleeping more delays the answer by no more than the excess.
void letServerAnswer(xcb_connection_t* c, size_t requests) {
    constexpr std::chrono::microseconds kPerRequest{2};
    constexpr std::chrono::microseconds kLongest{20000};
    constexpr int kFirstReplyWaitMs = 1000;  // beyond that XCB's own wait takes over
    if (requests == 0) return;  // no reply is coming: waiting for one would block for nothing
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (::poll(&fd, 1, kFirstReplyWaitMs) <= 0) return;
    std::this_thread::sleep_for(std::min(kPerRequest * static_cast<int64_t>(requests), kLongest));
}

// Collects every reply of one window, in any case, so none is left in XCB's queue.
std::optional<SwitchEntry> collectTitle(xcb_connection_t* c, const Atoms& atoms, TitleRequests& t) {
    const PropertyPtr netName = collect(c, t.netName);
    const PropertyPtr name = collect(c, t.name);
    const PropertyPtr state = collect(c, t.state);
    const PropertyPtr pid = collect(c, t.pid);
    if (t.attributes) {
        auto attributes = reply<xcb_get_window_attributes_reply_t>(c, *t.attributes, xcb_get_window_attributes_reply);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    }
    // The window may have gone since it was listed: then every request failed.
    if (!netName && !name) return std::nullopt;

    SwitchEntry entry;
    entry.hwnd = t.window;
    auto title = bytesOf(netName.get());
    if (title.empty() && isText(atoms, name.get())) title = bytesOf(name.get());
    entry.title.assign(title.begin(), title.end());
    const auto states = valuesOf<xcb_atom_t>(state.get());
    entry.hidden = std::ranges::find(states, atoms._NET_WM_STATE_SKIP_TASKBAR) != states.end();
    if (const auto pids = valuesOf<uint32_t>(pid.get()); !pids.empty()) entry.pid = pids.front();
    // Without a manager every viewable window is a candidate; only titled ones are programs.
    if (t.attributes && entry.title.empty()) return std::nullopt;
    return entry;
}

}  // namespace

std::optional<std::vector<SwitchEntry>> querySwitchList(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root,
                                                        ManagerWatch& manager) {
    // First round trip: is there a manager, its list, and the window tree in case there is none.
    auto managerLook = manager.request(c, atoms, root);
    const auto clientListCookie =
        xcb_get_property(c, 0, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, kMaxClients);
    const auto treeCookie = xcb_query_tree(c, root);
    const bool managed = manager.collect(c, atoms, managerLook);
    const PropertyPtr clientList = collect(c, clientListCookie);
    const auto tree = reply<xcb_query_tree_reply_t>(c, treeCookie, xcb_query_tree_reply);

    std::vector<xcb_window_t> windows;
    const bool fromManager = managed && clientList && clientList->type == XCB_ATOM_WINDOW;
    if (fromManager) {
        windows = valuesOf<xcb_window_t>(clientList.get());
    } else if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    } else {
        return std::nullopt;
    }

    // Second round trip: every property of every window requested before any reply is read.
    std::vector<TitleRequests> requests;
    requests.reserve(windows.size());
    for (xcb_window_t w : windows) requests.push_back(requestTitle(c, atoms, w, !fromManager));
    // XCB sends only what overflows its buffer; the rest would wait until one of its replies
    // is awaited, which with a few hundred windows costs a third round trip.
    xcb_flush(c);
    letServerAnswer(c, requests.size() * (fromManager ? 4 : 5));
    std::vector<SwitchEntry> entries;
    entries.reserve(requests.size());
    for (auto& t : requests) {
        if (auto entry = collectTitle(c, atoms, t)) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace pm::x11
