// floor_switch_list.h - the switch-list query made by the smallest client possible, as the floor
// the layer's query is measured against: plain XCB, every request of a step in flight at once,
// each reply looked at where XCB put it and freed, nothing copied, nothing checked twice.
#pragma once

#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <cstddef>

namespace bench {

// With an EWMH manager: its _NET_CLIENT_LIST, then the title (_NET_WM_NAME, WM_NAME), state and
// process of every listed window, two round trips. Returns how many windows answered.
size_t floorClientList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root);

// With a manager that keeps no list: the root's children; whether each is a client (WM_STATE)
// and its children; then the same four properties of every client among them, and of every
// child of the others that is a client. Three round trips. Returns how many clients answered.
size_t floorManagedTree(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root);

}  // namespace bench
