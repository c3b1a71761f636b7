// map_watch.cpp - CreateNotify, ReparentNotify and MapNotify on the root; PropertyNotify on
// the new window.
#include "bench/map_watch.h"

#include "pm/x11/atoms.h"
#include "pm/x11/xcb_ptr.h"

#include <poll.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
template <class T>
using Reply = pm::x11::XcbPtr<T>;

}  // namespace

MapWatch::MapWatch(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect reports failure through the connection's error state, not by returning null.
    // Even a failed connection must be released, and here by hand, as the destructor does not run
    // when the constructor throws.
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        throw std::runtime_error("cannot connect to " + display);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const pm::x11::Atoms atoms = pm::x11::internAtoms(c_);
    netWmName_ = atoms._NET_WM_NAME;
    frameExtents_ = atoms._NET_FRAME_EXTENTS;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Reports the creation, reparenting and mapping of the root's children. Unlike the redirect
    // mask, which one client alone may hold, this can be selected beside the window manager.
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    reset();
}

MapWatch::~MapWatch() { xcb_disconnect(c_); }

// Drops the events so far. The server handles requests in order, so once the focus reply is here,
// earlier events have arrived too and the loop can empty the queue. The round trip also puts the
// constructor's event mask into effect before it returns.
void MapWatch::reset() {
    Reply<xcb_get_input_focus_reply_t>{xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)};
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
    }
}

std::string MapWatch::titleOf(xcb_window_t window) {
    // _NET_WM_NAME comes first; WM_NAME is asked for only if that is missing or empty. At most 256
    // units of 4 bytes are read, so a title is cut at 1024 bytes. A destroyed window gives an
    // empty title.
    for (xcb_atom_t property : {netWmName_, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
        Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr)};
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return {static_cast<const char*>(xcb_get_property_value(r.get())),
                    static_cast<size_t>(xcb_get_property_value_length(r.get()))};
    }
    return {};
}

// Follows each new top-level window from creation to mapping and returns the first mapped one with
// this title. A window whose creation is not among the events read here is ignored, whatever its
// title. Times and timeout both count from `since`, not from the call. Gives nullopt on timeout or
// a lost connection.
std::optional<StartupTimes> MapWatch::waitMapped(std::string_view title, Clock::time_point since,
                                                 std::chrono::milliseconds timeout) {
    struct Seen {
        std::chrono::nanoseconds created{};
        std::optional<std::chrono::nanoseconds> extentsAnswered;
    };
    std::map<xcb_window_t, Seen> windows;        // top-level windows created since the start
    std::map<xcb_window_t, xcb_window_t> framed;  // the manager's frame -> the window in it
    const auto deadline = since + timeout;
    for (;;) {
        Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)};
        if (!event) {
            if (xcb_connection_has_error(c_)) return std::nullopt;
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of counting as
            // expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            // The result of poll is not needed: after a wake-up, a timeout or a signal, the loop
            // looks at the queue and the deadline again.
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left));
            continue;
        }
        // The moment the event was read: the watch does nothing but wait for it.
        const auto at = Clock::now() - since;
        // The top bit only marks events sent by another client, so it is masked off to get the
        // type.
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            if (e->parent != root_) break;
            windows[e->window].created = at;
            // To see the manager answer the request for its decorations. The window cannot be
            // mapped before this arrives: mapping goes through the manager.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, e->window, XCB_CW_EVENT_MASK, &mask);
            // Polling for events does not send queued requests, so without the flush the mask
            // could stay in the buffer.
            xcb_flush(c_);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            auto it = windows.find(e->window);
            // Only the first change counts; later ones leave the time as it is.
            if (it != windows.end() && e->atom == frameExtents_ && !it->second.extentsAnswered)
                it->second.extentsAnswered = at;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event.get());
            // Keyed by the new parent, because the root later reports the mapping of the frame,
            // not of the window inside it.
            if (windows.contains(e->window)) framed[e->parent] = e->window;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (e->event != root_) break;
            xcb_window_t window = e->window;
            // Turns a frame back into its window: with window 7 put into frame 9, the map event
            // names 9 and the lookup gives 7.
            if (auto f = framed.find(window); f != framed.end()) window = f->second;
            auto it = windows.find(window);
            // The title is read only now, and `at` was taken before, so these round trips do not
            // add to the mapping time. A window with another title is passed over and the wait
            // goes on.
            if (it == windows.end() || titleOf(window) != title) break;
            return StartupTimes{window, it->second.created, it->second.extentsAnswered, at};
        }
        default:
            break;
        }
    }
}

}  // namespace bench
