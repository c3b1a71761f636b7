// x11_accessibility.cpp - the driver's answers to a screen reader's questions, and the focus
// changes it is told of.
#include "pm/x11/x11_driver.h"

#include "pm/x11/a11y/bridge.h"

#include <algorithm>
#include <utility>

namespace pm::x11 {

namespace {

// Windows of a kind, in the order they were made.
template <typename Windows, typename Keep>
std::vector<HWND> inCreationOrder(const Windows& windows, Keep keep) {
    std::vector<std::pair<uint64_t, HWND>> found;
    for (const auto& [hwnd, w] : windows)
        if (keep(w)) found.emplace_back(w.order, hwnd);
    std::sort(found.begin(), found.end());
    std::vector<HWND> result;
    for (const auto& [order, hwnd] : found) result.push_back(hwnd);
    return result;
}

}  // namespace

std::vector<HWND> X11Driver::accessibleFrames() {
    return inCreationOrder(windows_, [](const NativeWindow& w) { return w.kind == WidgetKind::Frame; });
}

std::vector<HWND> X11Driver::accessibleControls(HWND frame) {
    return inCreationOrder(windows_, [frame](const NativeWindow& w) {
        return w.frame == frame && (w.kind == WidgetKind::PushButton || w.kind == WidgetKind::StaticText);
    });
}

std::optional<a11y::AccessibleWindow> X11Driver::describe(HWND hwnd) {
    const NativeWindow* w = find(hwnd);
    if (!w) return std::nullopt;
    a11y::AccessibleWindow window{w->kind, w->frame, w->spec.text, w->enabled, w->created && w->spec.visible};
    for (const NativeWindow* up = w; up && window.visible && up->parent != NULLHANDLE;) {
        up = find(up->parent);
        window.visible = up && up->spec.visible;
    }
    return window;
}

std::optional<Rect> X11Driver::screenRect(HWND hwnd) {
    const NativeWindow* w = find(hwnd);
    if (!w || !w->created || !usable()) return std::nullopt;
    // Asked of the server: a manager may have put the frame elsewhere than asked.
    xcb_connection_t* c = connection_.get();
    auto at = reply<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates(c, hwnd, screen_->root, 0, 0),
                                                       xcb_translate_coordinates_reply);
    if (!at) return std::nullopt;
    Rect rect{at->dst_x, at->dst_y, w->width, w->height};
    if (w->kind == WidgetKind::Frame) {
        const Extents e = frameExtents(hwnd);
        rect = {rect.x - e.left, rect.y - e.top, rect.cx + e.left + e.right, rect.cy + e.top + e.bottom};
    }
    return rect;
}

HWND X11Driver::focusedControl(HWND frame) {
    const NativeWindow* f = findFrame(frame);
    return f ? f->record->focusedControl : NULLHANDLE;
}

void X11Driver::focusMoved(HWND frame, HWND control) {
    NativeWindow* f = findFrame(frame);
    if (!f) return;
    const HWND before = std::exchange(f->record->focusedControl, control);
    // A reader hears of a move inside the frame that has the desktop's focus; a frame that gains
    // it later tells its control then (onFocusChanged).
    if (!accessibility_ || !accessibility_->connected() || !frameActive(frame)) return;
    if (before != NULLHANDLE) accessibility_->focusChanged(before, false);
    if (control != NULLHANDLE) accessibility_->focusChanged(control, true);
}

bool X11Driver::frameActive(HWND frame) {
    if (!findFrame(frame) || !usable()) return false;
    xcb_connection_t* c = connection_.get();
    const auto focus = reply<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
    const NativeWindow* w = focus ? find(focus->focus) : nullptr;
    return w && w->frame == frame;
}

void X11Driver::onFocusChanged(const xcb_focus_in_event_t& event, bool in, EventSink& sink) {
    NativeWindow* w = findFrame(event.event);
    // Focus moving inside the frame, or following the pointer, and a manager's grabs while it
    // switches windows are not the frame's own gain or loss.
    if (!w || event.detail == XCB_NOTIFY_DETAIL_INFERIOR || event.detail == XCB_NOTIFY_DETAIL_POINTER ||
        event.mode == XCB_NOTIFY_MODE_GRAB || event.mode == XCB_NOTIFY_MODE_UNGRAB)
        return;
    // Its focus ring shows only while the frame is active: the core paints the control again at
    // once, without asking the server for an Expose first.
    if (std::exchange(w->record->active, in) != in && w->record->focusedControl != NULLHANDLE && usable())
        sink.exposed(w->record->focusedControl);
    if (!accessibility_) return;
    accessibility_->frameActivated(event.event, in);
    if (const HWND control = focusedControl(event.event)) accessibility_->focusChanged(control, in);
}

}  // namespace pm::x11
