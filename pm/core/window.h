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
Look lookOf(State& st, const Window& w);
// The text the person sees: a control's label translated, a frame's title as it is.
std::string shownText(State& st, const Window& w);
// The enabled, visible push button of the frame whose mnemonic (in its shown label) is
// `letter` (case folded), or NULLHANDLE.
HWND mnemonicButtonOf(State& st, const Window& frame, uint32_t letter);

// The control of a frame that holds the keyboard focus: the one the frame last gave it to
// while that one can still take it, else the first push button that can (visible, enabled),
// in creation order. NULLHANDLE when none can.
HWND focusOf(State& st, const Window& frame);
// Whether a control holds its frame's focus.
bool hasFocus(State& st, HWND hwnd);
// Moves a frame's focus to the next (or previous) control that can take it, round the end.
void moveFocus(State& st, Window& frame, bool forward);
// The push button Escape presses: the one with ID DID_CANCEL or labelled Cancel; NULLHANDLE if none.
HWND cancelButtonOf(State& st, const Window& frame);
// A key the frame itself acts on (Tab, Shift+Tab, Escape); false when it is not one.
bool frameKey(State& st, Window& frame, ULONG virtualKey, ULONG modifiers);

}  // namespace pm::core
