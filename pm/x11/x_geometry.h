// x_geometry.h - the layer's rectangles in the ranges the X protocol carries.
#pragma once

#include "pm/driver.h"

#include <algorithm>
#include <cstdint>

namespace pm::x11 {

// X sizes are 16-bit and never zero; positions are signed 16-bit.
inline uint16_t dimension(int value) { return static_cast<uint16_t>(std::clamp(value, 1, 32767)); }
inline int16_t coordinate(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// What a frame's X window covers when its outer rectangle is `outer` and the manager's
// decorations are `e`: with north-west gravity the decorations' corner is where the X window
// is asked to go.
inline Rect innerOf(const Rect& outer, const Extents& e) {
    return {outer.x, outer.y, std::max(1, outer.cx - e.left - e.right), std::max(1, outer.cy - e.top - e.bottom)};
}

}  // namespace pm::x11
