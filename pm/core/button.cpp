// The push button: held by the pointer it shows pressed; released over itself it
// tells its owner with WM_COMMAND. Holding the keyboard focus, space, Return and Enter
// press it the same way, as BM_CLICK does. A disabled button takes no input.
#include "pm/core/window.h"

namespace pm::core {
namespace {

bool inside(const Window& w, MPARAM mp1) {
    const auto x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const auto y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    return x >= 0 && y >= 0 && x < w.cx && y < w.cy;
}

// What a click does, whatever made it: the owner hears of it.
void click(const Window& w) {
    if (w.enabled) WinPostMsg(w.owner, WM_COMMAND, MPFROMSHORT(w.id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

bool pressesButton(MPARAM mp1, MPARAM mp2) {
    const ULONG modifiers = SHORT2FROMMP(mp1);
    const ULONG virtualKey = SHORT2FROMMP(mp2);
    if (modifiers & (kAlt | kControl)) return false;
    return virtualKey == VK_SPACE || virtualKey == VK_NEWLINE || virtualKey == VK_ENTER;
}

}  // namespace

MRESULT EXPENTRY buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return nullptr;
    switch (msg) {
    case WM_BUTTON1DOWN:
        if (w->enabled) {
            w->tracking = true;
            w->pointerInside = true;
            invalidate(*w);
        }
        return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
        if (w->tracking && inside(*w, mp1) != w->pointerInside) {
            w->pointerInside = !w->pointerInside;
            invalidate(*w);
        }
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
        if (w->tracking) {
            const bool clicked = w->enabled && inside(*w, mp1);
            w->tracking = false;
            w->pointerInside = false;
            invalidate(*w);
            if (clicked)
                WinPostMsg(w->owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        if (!pressesButton(mp1, mp2)) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        click(*w);
        return MRFROMLONG(TRUE);
    case BM_CLICK:
        click(*w);
        return nullptr;
    case WM_PAINT:
        st->driver().paint(hwnd, lookOf(*st, *w));
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT EXPENTRY staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return nullptr;
    if (msg == WM_PAINT) {
        st->driver().paint(hwnd, lookOf(*st, *w));
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm::core
