// window.h - window creation, geometry and the built-in window classes, shared
// inside the core.
#pragma once

#include "pm/core/client_fit.h"
#include "pm/core/native_geometry.h"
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
// Tells the display of every frame whose focused control changed since it was last told
// (Tab, a control made, shown, hidden, enabled, disabled or destroyed).
void tellFocus(State& st);
// The push button Escape presses: the one with ID DID_CANCEL or labelled Cancel; NULLHANDLE if none.
HWND cancelButtonOf(State& st, const Window& frame);
// A key the frame itself acts on (Tab, Shift+Tab, Escape); false when it is not one.
bool frameKey(State& st, Window& frame, ULONG virtualKey, ULONG modifiers);

}  // namespace pm::core
