// naive_switch_list.h - the switch-list query written the obvious way, for comparison: the
// same rules and the same answer as the X driver's, but every request waits for its reply
// before the next one is sent.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <vector>

namespace bench {

std::vector<pm::SwitchEntry> naiveSwitchList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root);

}  // namespace bench
