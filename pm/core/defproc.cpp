// Default processing of messages that a window procedure leaves to the layer.
#include "pm/core/window.h"

using namespace pm;
using namespace pm::core;

MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
    switch (msg) {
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
