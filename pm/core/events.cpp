// What the display reports, turned into the messages a program sees.
#include "pm/core/accelerator.h"
#include "pm/core/density.h"
#include "pm/core/mnemonic.h"
#include "pm/core/window.h"

namespace pm::core {
namespace {

// Pointer positions come native, in pixels down from the top; messages carry them platform
// style, in units up from the bottom.
MPARAM pointerParam(State& st, const Window& w, int x, int y) {
    const int s = pixelsPerUnit(st);
    const int fromBottom = w.native.cy - 1 - y;
    const auto units = [s](int pixels) { return pixels >= 0 ? pixels / s : -((-pixels + s - 1) / s); };
    return MPFROM2SHORT(static_cast<SHORT>(units(x)), static_cast<SHORT>(units(fromBottom)));
}

}  // namespace

void State::pointerButton(HWND hwnd, int button, bool down, int x, int y) {
    Window* w = find(hwnd);
    if (!w || button != 1) return;
    // A disabled window takes no input; a release still ends a press it saw.
    if (down && !w->enabled) return;
    post(hwnd, down ? WM_BUTTON1DOWN : WM_BUTTON1UP, pointerParam(*this, *w, x, y), MPVOID);
}

void State::pointerMotion(HWND hwnd, int x, int y) {
    Window* w = find(hwnd);
    if (!w) return;
    // Only the latest position matters: replace a move that waits still.
    if (!queue.empty() && queue.back().hwnd == hwnd && queue.back().msg == WM_MOUSEMOVE) {
        queue.back().mp1 = pointerParam(*this, *w, x, y);
        return;
    }
    post(hwnd, WM_MOUSEMOVE, pointerParam(*this, *w, x, y), MPVOID);
}

void State::key(HWND hwnd, uint32_t codepoint, ULONG virtualKey, ULONG modifiers, uint32_t typed) {
    Window* frame = frameOf(*this, hwnd);
    if (!frame || !frame->enabled) return;
    // The frame's accelerator table turns matching keys into commands before anyone sees them.
    if (const ACCEL* accel = matchAccelerator(frame->accelerators, codepoint, virtualKey, modifiers)) {
        const ULONG msg = (accel->fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (accel->fs & AF_HELP) ? WM_HELP : WM_COMMAND;
        post(frame->hwnd, msg, MPFROMSHORT(accel->cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        return;
    }
    // Alt with the letter a control's label marks presses it, as dialogs do: the letter as the
    // active layout types it, so that a translated label's letter works on that language's
    // keyboard (Alt with the Cyrillic letter on a Russian layout).
    if ((modifiers & kAlt) && !(modifiers & kControl)) {
        if (const HWND button = mnemonicButtonOf(*this, *frame, foldCase(typed))) {
            post(button, BM_CLICK, MPVOID, MPVOID);
            return;
        }
    }
    // Other keys go to the control that holds the focus; what it leaves goes up to the frame.
    const HWND focus = focusOf(*this, *frame);
    post(focus != NULLHANDLE ? focus : frame->hwnd, WM_CHAR, MPFROM2SHORT(0, static_cast<USHORT>(modifiers)),
         MPFROM2SHORT(static_cast<USHORT>(codepoint), static_cast<USHORT>(virtualKey)));
}

void State::closeRequested(HWND frame) {
    if (find(frame)) post(frame, WM_CLOSE, MPVOID, MPVOID);
}

void State::exposed(HWND hwnd) {
    if (Window* w = find(hwnd)) invalidate(*w);
}

void State::extentsChanged(HWND hwnd) {
    Window* frame = find(hwnd);
    if (!frame || frame->kind != WidgetKind::Frame) return;
    fitClientToControls(*this, *frame);
}

void State::desktopChanged() { followDesktop(*this); }

void State::messageArrived(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) {
    // Another program's parameters are plain numbers: only messages that take them as such
    // are let in.
    if (!acceptsForeignMessage(msg) || !find(hwnd)) return;
    post(hwnd, msg, MPFROMLONG(mp1), MPFROMLONG(mp2));
}

void State::pressed(HWND control) {
    const Window* w = find(control);
    // What a click does: a push button that takes input tells its owner.
    if (!w || w->kind != WidgetKind::PushButton || !w->enabled || !w->visible) return;
    post(w->owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

}  // namespace pm::core
