// client_fit.h - a frame's client area as the display finally leaves it (see client_fit.cpp).
#pragma once

#include "pm/core/state.h"

namespace pm::core {

// Who changed the room a frame's client window has: the program, placing the frame (its
// client's controls keep their place from the client's bottom-left corner, as ever), or the
// display, whose decorations became known or changed after the program laid the controls out
// (they keep their place from the client's centre, and stay inside it where they fit).
enum class ClientChange { ByProgram, ByDisplay };
// Fits a frame's client window into what its decorations leave.
void layoutClient(State& st, Window& frame, ClientChange change = ClientChange::ByProgram);
// Moves a client window's controls as its size goes to cx × cy by the display's doing.
void keepControlsCentred(State& st, Window& client, LONG cx, LONG cy);
// Grows a frame just enough that its client window holds the largest of its controls, where
// the decorations leave less; back to the program's size where they leave enough. Then lays
// the client out as the display changed it.
void fitClientToControls(State& st, Window& frame);
// The frame whose client window is `w`'s parent, or nullptr.
Window* frameOfClientChild(State& st, const Window& w);

}  // namespace pm::core
