// Default processing of messages that a window procedure leaves to the layer.
#include "pm/core/window.h"

using namespace pm;
using namespace pm::core;

MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CHAR:
        // A key a window leaves goes up to its parent, and so at last to the frame.
        if (State* st = state())
            if (Window* w = st->find(hwnd); w && w->parent != NULLHANDLE) return WinSendMsg(w->parent, msg, mp1, mp2);
        return nullptr;
    case WM_CLOSE:
        // Closing a window ends the program's loop.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return nullptr;
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(FALSE);
    default:
        return nullptr;
    }
}
