// naive_switch_list.cpp - one request, one reply, and only then the next request.
#include "bench/naive_switch_list.h"

#include "pm/x11/switch_list.h"
#include "pm/x11/window_manager.h"
#include "pm/x11/xcb_ptr.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

using pm::x11::reply;
using PropertyPtr = pm::x11::XcbPtr<xcb_get_property_reply_t>;

PropertyPtr property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint32_t longs) {
    return reply<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, w, name, type, 0, longs), xcb_get_property_reply);
}

std::vector<uint32_t> values32(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 32) return {};
    std::vector<uint32_t> values(static_cast<size_t>(xcb_get_property_value_length(r)) / 4);
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(r), values.size() * 4);
    return values;
}

bool managerRunning(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    const auto check = [&](xcb_window_t w) {
        return pm::x11::windowFromProperty(property(c, w, atoms._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1).get());
    };
    const xcb_window_t named = check(root);
    return named != XCB_WINDOW_NONE && check(named) == named;
}

}  // namespace

std::vector<pm::SwitchEntry> naiveSwitchList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    const bool managed = managerRunning(c, atoms, root);
    if (managed) {
        windows = values32(property(c, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 65536).get());
    } else if (auto tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, root), xcb_query_tree_reply)) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    std::vector<pm::SwitchEntry> entries;
    for (xcb_window_t w : windows) {
        if (!managed) {
            auto attributes = reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, w),
                                                                       xcb_get_window_attributes_reply);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        }
        auto title = property(c, w, atoms._NET_WM_NAME, atoms.UTF8_STRING, pm::x11::kTitleFetchLongs);
        if (!title || title->format != 8 || xcb_get_property_value_length(title.get()) == 0)
            title = property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, pm::x11::kTitleFetchLongs);
        const auto states = values32(property(c, w, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32).get());
        const auto pids = values32(property(c, w, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1).get());
        if (!title) continue;  // gone meanwhile
        pm::SwitchEntry entry;
        entry.hwnd = w;
        // A title is UTF-8, Latin-1 or compound text; a property of any other type holds none.
        const bool text = title->type == atoms.UTF8_STRING || title->type == XCB_ATOM_STRING ||
                          title->type == atoms.COMPOUND_TEXT;
        if (text && title->format == 8)
            entry.title.assign(static_cast<const char*>(xcb_get_property_value(title.get())),
                               static_cast<size_t>(xcb_get_property_value_length(title.get())));
        if (!managed && entry.title.empty()) continue;
        entry.hidden = std::ranges::find(states, atoms._NET_WM_STATE_SKIP_TASKBAR) != states.end();
        if (!pids.empty()) entry.pid = pids.front();
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace bench
