// scripted_manager.cpp - the test's own window manager, one thread on one connection.
#include "tests/x11/scripted_manager.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace xtest {
namespace {

using Clock = std::chrono::steady_clock;

// Owns a reply that xcb allocated with malloc, so it goes back through std::free. A failed request
// gives a null reply, for which the deleter is not run.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Costs a round trip for each name. The 0 asks the server to make the atom if it does not exist
// yet, so XCB_ATOM_NONE comes back only when the request itself failed.
xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free};
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Filled by position in the constructor and in run(): a field added or moved here must be added or
// moved in both initialisers.
struct Atoms {
    xcb_atom_t supported, check, name, utf8, extents, request, clientList, wmState;
};

// What run() remembers of a window it took in. The two flags limit the script's one-time
// treatments to once for each window, not once for each manager.
struct Client {
    xcb_window_t frame = XCB_WINDOW_NONE;
    int x = 0, y = 0, width = 1, height = 1;  // where the frame (or the window) stands, the window's size
    int mappedWidth = 1, mappedHeight = 1;    // the size read as it was taken in
    bool reapplied = false;
    bool dropped = false;
};

}  // namespace

// Everything here happens on the caller's thread, before run() starts to use the same connection.
ScriptedManager::ScriptedManager(XServer& server, ManagerScript script) : server_(server), script_(script) {
    c_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(c_)) throw std::runtime_error("the scripted manager could not connect");
    const xcb_window_t root = server_.root();
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The X server lets one client at a time select SUBSTRUCTURE_REDIRECT on a window. The checked
    // request brings its refusal back here, instead of as an error among the events later.
    Reply<xcb_generic_error_t> error{
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root, XCB_CW_EVENT_MASK, &redirect)), &std::free};
    if (error) throw std::runtime_error("another window manager runs");
    if (script_.ewmh) {
        const Atoms a{intern(c_, "_NET_SUPPORTED"), intern(c_, "_NET_SUPPORTING_WM_CHECK"), intern(c_, "_NET_WM_NAME"),
                      intern(c_, "UTF8_STRING"),    intern(c_, "_NET_FRAME_EXTENTS"),       intern(c_, "_NET_REQUEST_FRAME_EXTENTS"),
                      intern(c_, "_NET_CLIENT_LIST"), intern(c_, "WM_STATE")};
        const xcb_window_t check = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // The check window names itself and the root names it: a program that follows EWMH
        // compares the two to tell a live manager from a property left behind.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check, a.check, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check, a.name, a.utf8, 8, 8, "scripted");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root, a.check, XCB_ATOM_WINDOW, 32, 1, &check);
        const xcb_atom_t supported[] = {a.check, a.extents, a.request, a.clientList};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root, a.supported, XCB_ATOM_ATOM, 32, 4, supported);
    }
    // The server carries out one connection's requests in order, so this reply means that a
    // program started after the constructor returns finds the redirection and the properties in
    // place.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // all of it done
    thread_ = std::thread([this] { run(); });
}

// run() notices the flag when its current round ends, after a sleep of 10 ms at most. It must have
// returned before the connection it uses is closed.
ScriptedManager::~ScriptedManager() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
}

// Reads the whole image back and compares each pixel with the first. A window that is gone or
// whose image cannot be read counts as not drawn.
bool ScriptedManager::drawn(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr), &std::free};
    if (!g) return false;
    Reply<xcb_get_image_reply_t> image{
        xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, g->width, g->height, ~0u),
                            nullptr),
        &std::free};
    // The loop below reads four bytes for each pixel, which does not suit the shallower depths.
    if (!image || g->depth < 24) return false;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    // The top byte is no colour: it is unused at depth 24 and may hold alpha at 32. So 0xFF102030
    // and 0x00102030 count as equal.
    for (int i = 1; i < count; ++i)
        if ((pixels[i] & 0xFFFFFF) != (pixels[0] & 0xFFFFFF)) return true;
    return false;
}

// Returns a copy made under the lock, since run() may append from its own thread meanwhile.
std::vector<HeldAtMapRequest> ScriptedManager::mapRequests() const {
    const std::lock_guard lock(mapRequestsLock_);
    return mapRequests_;
}

// Walks the tree with a stack of its own. The window itself is not counted: one holding A, which
// holds B, gives inside = 2, and only B is looked at for a drawing.
HeldAtMapRequest ScriptedManager::lookInside(xcb_window_t window) {
    HeldAtMapRequest held{window};
    // Each window inside, with whether it is mapped; a drawing is looked for in the innermost
    // (a window's image holds those of the windows inside it).
    std::vector<std::pair<xcb_window_t, bool>> pending{{window, false}};
    while (!pending.empty()) {
        // Copied out before the pop, as the pushes below may move the vector's storage.
        const auto [parent, viewable] = pending.back();
        pending.pop_back();
        Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr), &std::free};
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        if (count == 0 && parent != window && viewable && drawn(parent)) ++held.drawnInside;
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes{
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr), &std::free};
            ++held.inside;
            // While the outer window is unmapped, a mapped child is reported as unviewable, not
            // viewable. It is counted here, but not looked at for a drawing until the second look,
            // after the mapping.
            if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) ++held.mappedInside;
            pending.emplace_back(children[i], attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE);
        }
    }
    return held;
}

// The manager's thread. The maps and lists below belong to it alone; it shares stop_ and, under
// the lock, mapRequests_ with the test's thread.
void ScriptedManager::run() {
    xcb_connection_t* c = c_;
    const xcb_window_t root = server_.root();
    const Atoms a{intern(c, "_NET_SUPPORTED"), intern(c, "_NET_SUPPORTING_WM_CHECK"), intern(c, "_NET_WM_NAME"),
                  intern(c, "UTF8_STRING"),    intern(c, "_NET_FRAME_EXTENTS"),       intern(c, "_NET_REQUEST_FRAME_EXTENTS"),
                  intern(c, "_NET_CLIENT_LIST"), intern(c, "WM_STATE")};
    const ManagerScript& s = script_;
    const Decor d = s.frame.value_or(Decor{});
    std::map<xcb_window_t, Client> clients;
    // A window waits in tellAt until its time comes, then moves to told, which keeps later
    // requests from scheduling it again.
    std::map<xcb_window_t, Clock::time_point> tellAt;  // windows whose decorations are to be told
    std::set<xcb_window_t> told;                       // once each
    std::vector<xcb_window_t> listed;

    // X leaves the border out of a window's width, so it is added for both sides: left 4, width
    // 100, border 1 and right 4 make 110.
    auto frameWidth = [&](const Client& cl) { return d.left + cl.width + 2 * s.windowBorder + d.right; };
    auto frameHeight = [&](const Client& cl) {
        return std::max(s.minimumFrameHeight, d.top + cl.height + 2 * s.windowBorder + d.bottom);
    };
    // Gives the window `cl` holds its size, and its frame the size around it, at its place.
    auto apply = [&](xcb_window_t window, const Client& cl) {
        // With a frame, the asked place goes to the frame and the window gets a size only: it
        // stays at the offset within the frame that take() gave it.
        if (cl.frame != XCB_WINDOW_NONE) {
            const uint32_t frame[] = {static_cast<uint32_t>(cl.x), static_cast<uint32_t>(cl.y),
                                      static_cast<uint32_t>(frameWidth(cl)), static_cast<uint32_t>(frameHeight(cl))};
            xcb_configure_window(c, cl.frame,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 frame);
            const uint32_t inner[] = {static_cast<uint32_t>(cl.width), static_cast<uint32_t>(cl.height)};
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, inner);
        } else {
            const uint32_t whole[] = {static_cast<uint32_t>(cl.x), static_cast<uint32_t>(cl.y),
                                      static_cast<uint32_t>(cl.width), static_cast<uint32_t>(cl.height)};
            xcb_configure_window(c, window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 whole);
        }
    };
    auto tell = [&](xcb_window_t window, const Decor& e) {
        // EWMH fixes this order: left, right, top, bottom.
        const uint32_t v[] = {static_cast<uint32_t>(e.left), static_cast<uint32_t>(e.right),
                              static_cast<uint32_t>(e.top), static_cast<uint32_t>(e.bottom)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.extents, XCB_ATOM_CARDINAL, 32, 4, v);
    };
    auto schedule = [&](xcb_window_t window) {
        // Reached from the mapping and from a program's request. A second call leaves the first
        // deadline alone, so repeated requests do not put it off.
        if (s.ewmh && s.tellAfter && !tellAt.contains(window) && !told.contains(window))
            tellAt[window] = Clock::now() + *s.tellAfter;
    };

    // Reads the geometry before reparenting, while the place is still relative to the root. A
    // window that ended meanwhile is left out altogether.
    auto take = [&](xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free};
        if (!g) return;
        Client cl;
        cl.x = g->x;
        cl.y = g->y;
        cl.width = cl.mappedWidth = g->width;
        cl.height = cl.mappedHeight = g->height;
        if (s.windowBorder > 0) {
            const uint32_t border = static_cast<uint32_t>(s.windowBorder);
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
        }
        if (s.frame) {
            cl.frame = xcb_generate_id(c);
            // Once reparented, the window is no longer a child of the root, whose redirection
            // stops covering it. The frame needs the same mask, or the window's later configure
            // requests would bypass configure().
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, cl.frame, root, static_cast<int16_t>(cl.x),
                              static_cast<int16_t>(cl.y), static_cast<uint16_t>(frameWidth(cl)),
                              static_cast<uint16_t>(frameHeight(cl)), static_cast<uint16_t>(s.frameBorder),
                              XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
            xcb_reparent_window(c, window, cl.frame, static_cast<int16_t>(d.left), static_cast<int16_t>(d.top));
        }
        // Writes four zeros and does not enter the window in told, so the real values can still
        // follow.
        if (s.ewmh && s.tellEmptyFirst) tell(window, {});
        const uint32_t normal[] = {1, XCB_WINDOW_NONE};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, a.wmState, a.wmState, 32, 2, normal);
        // Mapped inside the unmapped frame first, so that both appear together as the frame is
        // mapped. The manager's own map requests are not redirected back to it.
        xcb_map_window(c, window);
        if (cl.frame != XCB_WINDOW_NONE) xcb_map_window(c, cl.frame);
        clients[window] = cl;
        listed.push_back(window);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, a.clientList, XCB_ATOM_WINDOW, 32,
                            static_cast<uint32_t>(listed.size()), listed.data());
        schedule(window);
    };

    auto configure = [&](const xcb_configure_request_event_t& e) {
        auto it = clients.find(e.window);
        if (it == clients.end()) {
            // Not taken in yet: as asked.
            std::vector<uint32_t> values;
            // The server reads the values in the order of the mask's bits, lowest first, so the
            // calls to add() must keep that order. With x and a height of 20 asked and a minimum
            // of 30, the mask is 9 and the values are x and 30.
            uint16_t mask = 0;
            auto add = [&](uint16_t bit, int value) {
                if (e.value_mask & bit) {
                    mask |= bit;
                    values.push_back(static_cast<uint32_t>(value));
                }
            };
            add(XCB_CONFIG_WINDOW_X, e.x);
            add(XCB_CONFIG_WINDOW_Y, e.y);
            add(XCB_CONFIG_WINDOW_WIDTH, e.width);
            add(XCB_CONFIG_WINDOW_HEIGHT, std::max<int>(e.height, s.minimumWindowHeight));
            add(XCB_CONFIG_WINDOW_BORDER_WIDTH, e.border_width);
            xcb_configure_window(c, e.window, mask, values.data());
            return;
        }
        Client& cl = it->second;
        // Returns before anything is stored, so the next request starts from the size and place
        // held before. A dropped request does not use up the reapplying below.
        if (s.dropFirstConfigureRequest && !cl.dropped) {
            cl.dropped = true;
            return;
        }
        // What the request does not name keeps its last value, as apply() sends place and size
        // together.
        if (e.value_mask & XCB_CONFIG_WINDOW_X) cl.x = e.x;
        if (e.value_mask & XCB_CONFIG_WINDOW_Y) cl.y = e.y;
        if (e.value_mask & XCB_CONFIG_WINDOW_WIDTH) cl.width = e.width;
        if (e.value_mask & XCB_CONFIG_WINDOW_HEIGHT) cl.height = std::max<int>(e.height, s.minimumWindowHeight);
        apply(e.window, cl);
        // Both sizes are sent, one after the other: a window mapped at 100x40 that asks for
        // 300x200 gets 300x200, then 100x40. The place it asked for stays.
        if (s.reapplyMappedSizeOnce && !cl.reapplied) {
            cl.reapplied = true;
            cl.width = cl.mappedWidth;
            cl.height = cl.mappedHeight;
            apply(e.window, cl);
        }
    };

    const int fd = xcb_get_file_descriptor(c);
    while (!stop_ && !xcb_connection_has_error(c)) {
        // Empties xcb's own queue before sleeping: events already read from the socket would not
        // wake poll().
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event sent by another client, as client messages are. Masked
            // off, 161 becomes 33, XCB_CLIENT_MESSAGE.
            switch (event->response_type & 0x7F) {
            case XCB_MAP_REQUEST: {
                const auto& e = reinterpret_cast<const xcb_map_request_event_t&>(*event);
                // Looked at as the request arrives, and again once taken in and mapped, under a
                // grab: the program can do nothing between, so what shows then is what it sent
                // before it asked for the map (the windows' backgrounds).
                xcb_grab_server(c);
                HeldAtMapRequest held = lookInside(e.window);
                // A window already held is not framed or listed twice, though its request is still
                // recorded.
                if (!clients.contains(e.window)) take(e.window);
                // Only the drawings come from the second look; the two counts stay as they were
                // when the request arrived.
                held.drawnInside = lookInside(e.window).drawnInside;
                xcb_ungrab_server(c);
                {
                    const std::lock_guard lock(mapRequestsLock_);
                    mapRequests_.push_back(held);
                }
                break;
            }
            case XCB_CONFIGURE_REQUEST:
                configure(reinterpret_cast<const xcb_configure_request_event_t&>(*event));
                break;
            case XCB_CLIENT_MESSAGE: {
                const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(*event);
                // May come before the window is mapped; the delay then runs from here.
                if (e.type == a.request) schedule(e.window);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        for (auto it = tellAt.begin(); it != tellAt.end();) {
            if (Clock::now() < it->second) {
                ++it;
                continue;
            }
            tell(it->first, s.told);
            told.insert(it->first);
            it = tellAt.erase(it);
        }
        // Sends what is still buffered, the ungrab among it. Sleeping without this could leave the
        // server grabbed and the programs stuck.
        xcb_flush(c);
        // Neither stop_ nor a deadline in tellAt makes the descriptor readable, so the 10 ms limit
        // is what gets them noticed.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
}

}  // namespace xtest
