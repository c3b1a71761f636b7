// floor_switch_list.cpp - the fewest requests and the least work that still give the answer.
#include "bench/floor_switch_list.h"

#include "pm/x11/switch_list.h"

#include <cstdlib>
#include <vector>

namespace bench {
namespace {

// The four properties of one window that make its entry.
struct TitleCookies {
    // Requests sent but not yet read. Each cookie has to be redeemed exactly once, or its reply
    // stays queued in the connection.
    xcb_get_property_cookie_t netName, name, state, pid;
};

// Only queues the four requests and waits for nothing. Lengths count 32-bit units, so the state
// request takes up to 32 atoms and the process request a single number.
TitleCookies askTitle(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t w) {
    return {xcb_get_property(c, 0, w, atoms._NET_WM_NAME, atoms.UTF8_STRING, 0, pm::x11::kTitleFetchLongs),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, pm::x11::kTitleFetchLongs),
            xcb_get_property(c, 0, w, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(c, 0, w, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1)};
}

// Frees a reply (or its error) and says whether there was one.
bool answered(void* reply, xcb_generic_error_t* error) {
    // free accepts null, so neither pointer needs a test. Whether there was a reply is noted
    // before it is freed.
    std::free(error);
    const bool there = reply != nullptr;
    std::free(reply);
    return there;
}

// True even when the window lacks the property, since the server then replies with type None. Only
// an error, such as a window destroyed meanwhile, gives no reply.
bool takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_property_reply(c, cookie, &error);
    return answered(r, error);
}

// 1 when the window answered (it still exists), else 0.
size_t takeTitle(xcb_connection_t* c, const TitleCookies& t) {
    // Both replies are taken before the || below, whose short circuit would otherwise leave the
    // second unread. State and process are read only to consume them.
    const bool netName = takeProperty(c, t.netName);
    const bool name = takeProperty(c, t.name);
    takeProperty(c, t.state);
    takeProperty(c, t.pid);
    return netName || name ? 1 : 0;
}

// A missing property has type None and a destroyed window gives no reply; neither counts as a
// client. The value lies inside the reply, so it is judged before answered() frees it.
bool takeIsClient(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_property_reply(c, cookie, &error);
    // A client carries WM_STATE, unless it says Withdrawn (0).
    const bool withdrawn =
        r && xcb_get_property_value_length(r) >= 4 && *static_cast<const uint32_t*>(xcb_get_property_value(r)) == 0;
    const bool client = r && r->type == atoms.WM_STATE && !withdrawn;
    answered(r, error);
    return client;
}

// The ids are copied because they lie inside the reply, which is freed here. A window that is gone
// yields an empty list.
std::vector<xcb_window_t> takeChildren(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* tree = xcb_query_tree_reply(c, cookie, &error);
    std::vector<xcb_window_t> children;
    if (tree) {
        const xcb_window_t* ids = xcb_query_tree_children(tree);
        children.assign(ids, ids + xcb_query_tree_children_length(tree));
    }
    answered(tree, error);
    return children;
}

}  // namespace

size_t floorClientList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    xcb_generic_error_t* error = nullptr;
    // First round trip: the reply is waited for at once, since the next requests need its window
    // ids.
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 65536), &error);
    std::vector<TitleCookies> asked;
    // A root without the property answers with format 0, so nothing is asked and the result is 0.
    if (list && list->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        // The length is in bytes: 12 bytes are 3 windows.
        const int count = xcb_get_property_value_length(list) / 4;
        asked.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) asked.push_back(askTitle(c, atoms, windows[i]));
    }
    // Only now may the list go: the loop above reads the ids straight out of it.
    answered(list, error);
    size_t listed = 0;
    for (const TitleCookies& t : asked) listed += takeTitle(c, t);
    return listed;
}

size_t floorManagedTree(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    const std::vector<xcb_window_t> top = takeChildren(c, xcb_query_tree(c, root));
    struct Look {
        xcb_get_property_cookie_t state;
        xcb_query_tree_cookie_t tree;
    };
    // looks, isClient and children share the index of top: entry i of each is about top[i].
    std::vector<Look> looks;
    looks.reserve(top.size());
    for (xcb_window_t w : top)
        looks.push_back({xcb_get_property(c, 0, w, atoms.WM_STATE, atoms.WM_STATE, 0, 1), xcb_query_tree(c, w)});
    // The clients among the root's children, and the children of the others with their WM_STATE.
    std::vector<TitleCookies> clients;
    // The title is asked for together with WM_STATE, before it is known whether the window is a
    // client. That saves a fourth round trip at the price of some unused replies.
    struct Inner {
        xcb_get_property_cookie_t state;
        TitleCookies title;
    };
    std::vector<Inner> inner;
    std::vector<bool> isClient(looks.size());
    std::vector<std::vector<xcb_window_t>> children(looks.size());
    // This loop only reads and the next only asks, so that the last step's requests go out
    // together rather than between waits.
    for (size_t i = 0; i < looks.size(); ++i) {
        isClient[i] = takeIsClient(c, atoms, looks[i].state);
        children[i] = takeChildren(c, looks[i].tree);
    }
    for (size_t i = 0; i < looks.size(); ++i) {
        if (isClient[i]) {
            clients.push_back(askTitle(c, atoms, top[i]));
            continue;
        }
        for (xcb_window_t w : children[i])
            inner.push_back({xcb_get_property(c, 0, w, atoms.WM_STATE, atoms.WM_STATE, 0, 1), askTitle(c, atoms, w)});
    }
    xcb_flush(c);
    size_t listed = 0;
    for (const TitleCookies& t : clients) listed += takeTitle(c, t);
    for (const Inner& w : inner) {
        const bool client = takeIsClient(c, atoms, w.state);
        // Taken for non-clients too, so that no reply stays queued; only clients are counted.
        const size_t answeredTitle = takeTitle(c, w.title);
        if (client) listed += answeredTitle;
    }
    return listed;
}

}  // namespace bench
