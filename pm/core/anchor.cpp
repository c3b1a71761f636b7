// Joining and leaving the display, and what the program may ask of the desktop.
#include "pm/core/window.h"

using namespace pm;
using namespace pm::core;

// A repeated call returns the handle already in use and opens no second display, so calls are not
// counted: one WinTerminate ends the state for all of them. An installed driver wins over the
// default one.
HAB EXPENTRY WinInitialize(ULONG) {
    if (State* st = state()) return st->hab;
    std::unique_ptr<Driver> display = takeInstalledDriver();
    if (!display) display = openDefaultDriver();
    if (!display) return NULLHANDLE;
    return startState(std::move(display))->hab;
}

BOOL EXPENTRY WinTerminate(HAB hab) {
    State* st = state();
    if (!st || hab != st->hab) return FALSE;
    // Windows the program left behind go with it.
    std::vector<HWND> frames;
    // Handles are copied out first, so the walk over st->windows is finished before any window is
    // destroyed.
    for (const auto& [hwnd, w] : st->windows)
        if (w->parent == NULLHANDLE) frames.push_back(hwnd);
    for (HWND frame : frames) WinDestroyWindow(frame);
    // release() stands left of && so that it runs even when the display is already lost; both are
    // read before endState().
    const bool released = st->driver().release() && !st->displayLost;
    endState();
    return released ? TRUE : FALSE;
}

// Sizes are in the program's units, not pixels. 0 means either an unknown index or no
// WinInitialize yet.
LONG EXPENTRY WinQuerySysValue(HWND, LONG iSysValue) {
    State* st = state();
    if (!st) return 0;
    switch (iSysValue) {
    case SV_CXSCREEN:
        return screenUnits(*st).cx;
    case SV_CYSCREEN:
        return screenUnits(*st).cy;
    default:
        return 0;
    }
}

// State::messageArrived drops what this refuses, so a message below WM_USER stays closed to other
// programs until it is listed here.
bool pm::acceptsForeignMessage(ULONG msg) {
    switch (msg) {
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_TIMER:
        return true;
    default:
        return msg >= WM_USER;
    }
}
