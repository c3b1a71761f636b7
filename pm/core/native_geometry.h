// native_geometry.h - where the program's windows stand in the display's pixels: the scale,
// and each window's native rectangle worked out from its place in the program's units.
#pragma once

#include "pm/core/state.h"

namespace pm::core {

// Pixels per unit of the program: the display's scale.
int pixelsPerUnit(State& st);
// The screen in the program's units.
Size screenUnits(State& st);
// The window's rectangle as the display wants it, in pixels: for a frame the outer rectangle
// on the screen, for a child its rectangle in its parent's native window. A frame's client
// fills what the decorations leave to the pixel, whatever the scale.
Rect nativeRect(State& st, const Window& w);
// Moves and sizes the native window to match the window, and its children after it.
void placeNative(State& st, Window& w);

}  // namespace pm::core
