// switch_list.h - the list of other programs' top-level windows, as the display knows it.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"
#include "pm/x11/window_manager.h"

#include <optional>
#include <vector>

namespace pm::x11 {

// At most this many bytes of a title are fetched: the layer keeps 63 of them, and a window
// with a megabyte of title must not cost a megabyte of traffic.
inline constexpr uint32_t kTitleFetchLongs = 64;

// With an EWMH manager: _NET_CLIENT_LIST, oldest first. Without one: the root's children in
// stacking order (bottom first, so newer windows come later) that are viewable and carry a
// title. Every title request is in flight at once, so a query costs two round trips however
// many windows exist. Windows that vanish between the two steps are left out. nullopt when
// neither list could be read.
std::optional<std::vector<SwitchEntry>> querySwitchList(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root,
                                                        ManagerWatch& manager);

}  // namespace pm::x11
