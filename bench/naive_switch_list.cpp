// naive_switch_list.cpp - one request, one reply, and only then the next request: from the EWMH
// client list, the managed windows under the root, or the root's titled windows.
#include "bench/naive_switch_list.h"

#include "pm/x11/switch_list.h"
#include "pm/x11/window_manager.h"
#include "pm/x11/xcb_ptr.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace bench {
namespace {

using pm::x11::reply;
using PropertyPtr = pm::x11::XcbPtr<xcb_get_property_reply_t>;

// The length is counted in 32-bit units, so a reply holds at most 4 * longs bytes and a longer
// value is cut off there. If the property has another type than asked for, the server still
// replies, with the real type and no data. That is why callers look at type or length as well as
// at null.
PropertyPtr property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type, uint32_t longs) {
    return reply<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, w, name, type, 0, longs), xcb_get_property_reply);
}

// A null reply, another format and an empty property all give an empty vector. The value length is
// in bytes: 12 bytes make 3 values.
std::vector<uint32_t> values32(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 32) return {};
    std::vector<uint32_t> values(static_cast<size_t>(xcb_get_property_value_length(r)) / 4);
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(r), values.size() * 4);
    return values;
}

// The root's property alone proves little, since it can outlive the manager that set it. The
// window it names must carry the same property naming itself: if the root says 0x400001, then
// 0x400001 must say 0x400001 too.
bool managerRunning(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    const auto check = [&](xcb_window_t w) {
        return pm::x11::windowFromProperty(property(c, w, atoms._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1).get());
    };
    const xcb_window_t named = check(root);
    return named != XCB_WINDOW_NONE && check(named) == named;
}

// The X server lets one client at a time select this event on a window, so the bit in the root's
// combined mask shows that some manager is there, even one that failed the check above.
bool redirected(xcb_connection_t* c, xcb_window_t root) {
    auto attributes = reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, root),
                                                               xcb_get_window_attributes_reply);
    return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w) {
    std::vector<xcb_window_t> found;
    if (auto tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, w), xcb_query_tree_reply)) {
        const xcb_window_t* ids = xcb_query_tree_children(tree.get());
        // The ids lie inside the reply, so they are copied out before it is freed at the end of
        // this block.
        found.assign(ids, ids + xcb_query_tree_children_length(tree.get()));
    }
    return found;
}

bool isClient(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t w) {
    // A client carries WM_STATE, unless it says Withdrawn (0).
    auto state = property(c, w, atoms.WM_STATE, atoms.WM_STATE, 1);
    // State 1 or 3 passes and 0 does not. A WM_STATE with no readable value gives an empty vector,
    // which differs from {0}, so that window counts as a client.
    return state && state->type == atoms.WM_STATE && !(values32(state.get()) == std::vector<uint32_t>{0});
}

// Title, state and process of one window, each asked in turn; nullopt when it has gone.
std::optional<pm::SwitchEntry> entryOf(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t w) {
    auto title = property(c, w, atoms._NET_WM_NAME, atoms.UTF8_STRING, pm::x11::kTitleFetchLongs);
    // The older WM_NAME is asked for with any type because it may be plain or compound text. Its
    // reply replaces the first one, so the null test below then judges this second answer.
    if (!title || title->format != 8 || xcb_get_property_value_length(title.get()) == 0)
        title = property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, pm::x11::kTitleFetchLongs);
    const auto states = values32(property(c, w, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32).get());
    const auto pids = values32(property(c, w, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1).get());
    if (!title) return std::nullopt;  // gone meanwhile
    pm::SwitchEntry entry;
    entry.hwnd = w;
    // A title is UTF-8, Latin-1 or compound text; a property of any other type holds none.
    const bool text = title->type == atoms.UTF8_STRING || title->type == XCB_ATOM_STRING ||
                      title->type == atoms.COMPOUND_TEXT;
    if (text && title->format == 8)
        entry.title.assign(static_cast<const char*>(xcb_get_property_value(title.get())),
                           static_cast<size_t>(xcb_get_property_value_length(title.get())));
    entry.hidden = std::ranges::find(states, atoms._NET_WM_STATE_SKIP_TASKBAR) != states.end();
    if (!pids.empty()) entry.pid = pids.front();
    return entry;
}

}  // namespace

std::vector<pm::SwitchEntry> naiveSwitchList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    std::vector<pm::SwitchEntry> entries;
    if (managerRunning(c, atoms, root)) {
        // The values are a copy, so the loop does not depend on the property reply staying alive.
        for (xcb_window_t w : values32(property(c, root, atoms._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 65536).get()))
            if (auto entry = entryOf(c, atoms, w)) entries.push_back(std::move(*entry));
        // An empty client list is an answer too: the window tree is not searched after it.
        return entries;
    }
    const std::vector<xcb_window_t> top = children(c, root);
    if (redirected(c, root)) {
        // A manager without a client list: the client window (WM_STATE) is the root's child or
        // one of that child's children.
        for (xcb_window_t w : top) {
            if (isClient(c, atoms, w)) {
                if (auto entry = entryOf(c, atoms, w)) entries.push_back(std::move(*entry));
                continue;
            }
            for (xcb_window_t inner : children(c, w))
                if (isClient(c, atoms, inner))
                    if (auto entry = entryOf(c, atoms, inner)) entries.push_back(std::move(*entry));
        }
        return entries;
    }
    for (xcb_window_t w : top) {
        auto attributes = reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, w),
                                                                   xcb_get_window_attributes_reply);
        // Without a manager, unmapped windows among the root's children are left out, as are those
        // destroyed since the tree was read.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto entry = entryOf(c, atoms, w);
        // Untitled windows are dropped on this route only; the two above keep them with an empty
        // title.
        if (entry && !entry->title.empty()) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace bench
