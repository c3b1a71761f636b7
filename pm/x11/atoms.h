// atoms.h - the atoms the display back end speaks, interned once per connection.
#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace pm::x11 {

#define PM_X11_ATOMS(X)                 \
    X(UTF8_STRING)                      \
    X(COMPOUND_TEXT)                    \
    X(WM_PROTOCOLS)                     \
    X(WM_DELETE_WINDOW)                 \
    X(WM_CHANGE_STATE)                  \
    X(WM_STATE)                         \
    X(_NET_SUPPORTED)                   \
    X(_MOTIF_WM_HINTS)                  \
    X(_NET_SUPPORTING_WM_CHECK)         \
    X(_NET_CLIENT_LIST)                 \
    X(_NET_ACTIVE_WINDOW)               \
    X(_NET_WM_NAME)                     \
    X(_NET_WM_ICON)                     \
    X(_NET_WM_PID)                      \
    X(_NET_WM_STATE)                    \
    X(_NET_WM_STATE_SKIP_TASKBAR)       \
    X(_NET_WM_WINDOW_TYPE)              \
    X(_NET_WM_WINDOW_TYPE_NORMAL)       \
    X(_NET_FRAME_EXTENTS)               \
    X(_NET_REQUEST_FRAME_EXTENTS)       \
    X(_PM_POSTMSG)                      \
    X(MANAGER)                          \
    X(_PM_SYNC)

struct Atoms {
#define PM_X11_ATOM_FIELD(name) xcb_atom_t name = XCB_ATOM_NONE;
    PM_X11_ATOMS(PM_X11_ATOM_FIELD)
#undef PM_X11_ATOM_FIELD
};

// Interns every atom in one round trip. Atoms that could not be interned stay XCB_ATOM_NONE.
Atoms internAtoms(xcb_connection_t* c);

// The same split, so that the requests travel with others: sent, then collected.
struct AtomRequests {
#define PM_X11_ATOM_COOKIE(name) xcb_intern_atom_cookie_t name{};
    PM_X11_ATOMS(PM_X11_ATOM_COOKIE)
#undef PM_X11_ATOM_COOKIE
};
AtomRequests requestAtoms(xcb_connection_t* c);
Atoms collectAtoms(xcb_connection_t* c, const AtomRequests& requests);

// One atom of a name known only at run time (a screen's selection), sent to travel with other
// requests, and its answer collected: XCB_ATOM_NONE when it could not be interned.
xcb_intern_atom_cookie_t internAtom(xcb_connection_t* c, std::string_view name);
xcb_atom_t atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie);

// The screen's number among the display's roots: the selections that belong to a screen (its
// settings manager's, the one-copy claim's) are named after it.
int screenNumber(xcb_connection_t* c, const xcb_screen_t& screen);

}  // namespace pm::x11
