// window.h - window creation, geometry and the built-in window classes, shared
// inside the core.
#pragma once

#include "pm/core/state.h"

#include <span>

namespace pm::core {

struct NewWindow {
    HWND parent = NULLHANDLE;  // NULLHANDLE: a frame on the desktop
    HWND owner = NULLHANDLE;
    std::string_view className;
    std::string_view text;
    ULONG style = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    ULONG id = 0;
    ULONG frameFlags = 0;
    PVOID createData = nullptr;
};

// Creates the native window, records it, and sends WM_CREATE. NULLHANDLE on failure,
// after saying why on stderr.
HWND createWindow(State& st, const NewWindow& spec);

// The window's rectangle as the display wants it: for a frame the outer rectangle on the
// screen, for a child its rectangle in its parent's native window.
Rect nativeRect(State& st, const Window& w);
// Moves and sizes the native window to match the window, and its children after it.
void placeNative(State& st, Window& w);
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

// Marks a window for WM_PAINT.
void invalidate(Window& w);
// The frame that holds a window (itself for a frame).
Window* frameOf(State& st, HWND hwnd);

// The procedures of the built-in classes.
MRESULT EXPENTRY frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// What a window shows, for the display to draw.
Look lookOf(const Window& w);

}  // namespace pm::core
