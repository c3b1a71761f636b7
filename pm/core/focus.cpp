// The keyboard focus inside a frame and the keys a frame gives its controls, as dialogs do:
// the focus sits on a control that can take it, Tab and Shift+Tab move it among them, and
// Escape presses the frame's cancel button.
#include "pm/core/mnemonic.h"
#include "pm/core/window.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace pm::core {
namespace {

bool takesFocus(const Window& w) { return w.kind == WidgetKind::PushButton && w.visible && w.enabled; }

// The frame's controls in creation order, parents before their children.
void collectControls(State& st, const Window& w, std::vector<Window*>& out) {
    for (HWND child : w.children) {
        Window* c = st.find(child);
        if (!c) continue;
        if (c->kind == WidgetKind::PushButton || c->kind == WidgetKind::StaticText) out.push_back(c);
        collectControls(st, *c, out);
    }
}

std::vector<Window*> focusable(State& st, const Window& frame) {
    std::vector<Window*> controls;
    collectControls(st, frame, controls);
    std::erase_if(controls, [](const Window* w) { return !takesFocus(*w); });
    return controls;
}

// A label as read aloud, in lower case: the mnemonic marks dropped.
std::string plainLabel(std::string_view text) {
    std::string plain = parseMnemonic(text).shown;
    for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plain;
}

}  // namespace

HWND focusOf(State& st, const Window& frame) {
    const std::vector<Window*> controls = focusable(st, frame);
    const auto kept = std::find_if(controls.begin(), controls.end(),
                                   [&](const Window* w) { return w->hwnd == frame.focus; });
    if (kept != controls.end()) return frame.focus;
    return controls.empty() ? NULLHANDLE : controls.front()->hwnd;
}

bool hasFocus(State& st, HWND hwnd) {
    const Window* frame = frameOf(st, hwnd);
    return frame && frame != st.find(hwnd) && focusOf(st, *frame) == hwnd;
}

void moveFocus(State& st, Window& frame, bool forward) {
    const std::vector<Window*> controls = focusable(st, frame);
    if (controls.empty()) return;
    const HWND current = focusOf(st, frame);
    auto it = std::find_if(controls.begin(), controls.end(), [&](const Window* w) { return w->hwnd == current; });
    const auto index = static_cast<std::ptrdiff_t>(it - controls.begin());
    const auto count = static_cast<std::ptrdiff_t>(controls.size());
    Window* next = controls[static_cast<size_t>((index + (forward ? 1 : count - 1)) % count)];
    frame.focus = next->hwnd;
    if (next->hwnd == current) return;  // the only control keeps it: nothing to draw again
    if (Window* old = st.find(current)) invalidate(*old);
    invalidate(*next);
}

void tellFocus(State& st) {
    for (auto& [hwnd, w] : st.windows) {
        if (w->kind != WidgetKind::Frame) continue;
        const HWND focus = focusOf(st, *w);
        if (focus == w->toldFocus) continue;
        w->toldFocus = focus;
        st.driver().focusMoved(hwnd, focus);
    }
}

HWND cancelButtonOf(State& st, const Window& frame) {
    std::vector<Window*> controls;
    collectControls(st, frame, controls);
    for (const Window* w : controls)
        if (w->kind == WidgetKind::PushButton && (w->id == DID_CANCEL || plainLabel(w->text) == "cancel"))
            return w->hwnd;
    return NULLHANDLE;
}

HWND mnemonicButtonOf(State& st, const Window& frame, uint32_t letter) {
    if (letter == 0) return NULLHANDLE;
    for (const Window* w : focusable(st, frame))
        if (mnemonicLetter(shownText(st, *w)) == letter) return w->hwnd;
    return NULLHANDLE;
}

bool frameKey(State& st, Window& frame, ULONG virtualKey, ULONG modifiers) {
    if (modifiers & (kAlt | kControl)) return false;
    switch (virtualKey) {
    case VK_TAB:
        moveFocus(st, frame, !(modifiers & kShift));
        return true;
    case VK_BACKTAB:
        moveFocus(st, frame, false);
        return true;
    case VK_ESC:
        if (const HWND cancel = cancelButtonOf(st, frame)) WinSendMsg(cancel, BM_CLICK, MPVOID, MPVOID);
        return true;
    default:
        return false;
    }
}

}  // namespace pm::core
