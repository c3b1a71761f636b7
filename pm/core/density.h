// density.h - controls sized to hold their labels at the desktop's density, and every window
// placed again when that density changes (see density.cpp).
#pragma once

#include "pm/core/state.h"

namespace pm::core {

// Grows a push button or static text to the size its label needs on the display, in whole
// units, about its centre; never smaller than the program asked, and back to that size when the
// label needs less. Places it when its size changed. True when it did.
bool fitControlToLabel(State& st, Window& control);
// The same before the control's native window is made (nothing placed): it is made in its size.
bool sizeControlToLabel(State& st, Window& control);
// The desktop's density or font changed: frames keep their top-left corner at the new scale,
// controls fit their labels again, frames grow or shrink back to hold them, everything is
// placed and drawn again.
void followDesktop(State& st);

}  // namespace pm::core
