// x11_frames.cpp - a frame's decorations: learning them from the window manager, early or
// late, and keeping the outer frame where the program placed it.
//
// Managers tell their decorations in different ways and at different times: some answer
// _NET_REQUEST_FRAME_EXTENTS before the window is mapped (openbox, xfwm4, mutter), some set
// _NET_FRAME_EXTENTS only once they have it (kwin, fvwm, fluxbox, awesome), and some say
// nothing (twm, i3): their decorations are the frame they reparent the window into. Whenever they become known or change, the X window is sized
// and moved so that, decorations included, the frame covers the rectangle the program asked for.
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/frame_properties.h"
#include "pm/x11/x_geometry.h"

#include <algorithm>
#include <cstring>

namespace pm::x11 {
namespace {

// Waiting this long for a manager to tell a frame's decorations is plenty for a live manager
// (they answer within a few milliseconds) and short enough that a hung one does not hold up
// the program's window.
constexpr int kFrameExtentsWaitMs = 250;
constexpr int kDecorationsAfterMapWaitMs = 500;

bool isPropertyChange(const xcb_generic_event_t& e, xcb_window_t window, xcb_atom_t atom) {
    if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
    return p.window == window && p.atom == atom;
}

bool isMapped(const xcb_generic_event_t& e, xcb_window_t window) {
    if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
    return reinterpret_cast<const xcb_map_notify_event_t&>(e).window == window;
}

// Whether a _NET_SUPPORTED reply lists `atom`.
bool lists(const xcb_get_property_reply_t* supported, xcb_atom_t atom) {
    if (!supported || supported->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
    const auto count = static_cast<size_t>(xcb_get_property_value_length(supported)) / sizeof(xcb_atom_t);
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

}  // namespace

bool X11Driver::realise(HWND frame) {
    NativeWindow* f = findFrame(frame);
    if (!f) return false;
    if (f->created) return true;
    if (!createNative(frame, *f)) return false;
    xcb_connection_t* c = connection_.get();

    // Decorations known before mapping let the window be mapped at its final size. A manager
    // that does not list _NET_REQUEST_FRAME_EXTENTS would only make the program wait for nothing.
    // Both looks in one round trip.
    auto look = manager_.request(c, atoms_, screen_->root);
    const auto supportedCookie =
        xcb_get_property(c, 0, screen_->root, atoms_._NET_SUPPORTED, XCB_ATOM_ATOM, 0, 4096);
    const bool ewmh = manager_.collect(c, atoms_, look);
    const auto supported = reply<xcb_get_property_reply_t>(c, supportedCookie, xcb_get_property_reply);
    if (ewmh && lists(supported.get(), atoms_._NET_REQUEST_FRAME_EXTENTS)) {
        requestFrameExtents(c, atoms_, screen_->root, frame);
        waitForExtents(frame, kFrameExtentsWaitMs);
        if (auto extents = readFrameExtents(c, atoms_, frame)) setDecorations(frame, *extents);
    }

    // The windows made inside the frame while it waited, parents before their children.
    std::vector<std::pair<uint64_t, HWND>> waiting;
    for (const auto& [id, w] : windows_)
        if (w.frame == frame && !w.created && id != frame) waiting.emplace_back(w.order, id);
    std::ranges::sort(waiting);
    for (const auto& [order, id] : waiting) {
        NativeWindow* w = find(id);
        if (w && find(w->parent) && find(w->parent)->created && !createNative(id, *w)) forget(id);
    }
    return true;
}

void X11Driver::awaitDecorations(HWND frame) {
    xcb_connection_t* c = connection_.get();
    // Is there a manager at all, and does it speak EWMH: both looks in one round trip.
    const auto rootCookie = xcb_get_window_attributes(c, screen_->root);
    auto look = manager_.request(c, atoms_, screen_->root);
    const bool ewmh = manager_.collect(c, atoms_, look);
    if (!managerRedirects(
            reply<xcb_get_window_attributes_reply_t>(c, rootCookie, xcb_get_window_attributes_reply).get()))
        return;  // nobody decorates the window
    // A manager maps the window once it has taken it in, with its decorations settled: some
    // (awesome, kwin) change the decorations they told before mapping as they do.
    waitFor([&](const xcb_generic_event_t& e) { return isMapped(e, frame); }, kDecorationsAfterMapWaitMs);
    if (!findFrame(frame)) return;
    std::optional<Extents> extents;
    if (ewmh) {
        extents = readFrameExtents(c, atoms_, frame);
        // Told none yet, or none at all: some managers (awesome) set empty decorations as they
        // map the window and the real ones a moment later.
        const uint64_t deadline = now() + kFrameExtentsWaitMs;
        while ((!extents || *extents == Extents{}) && now() < deadline) {
            if (!waitForExtents(frame, static_cast<int>(deadline - now()))) break;
            if (auto later = readFrameExtents(c, atoms_, frame)) extents = later;
        }
    }
    // A manager that tells nothing (twm, i3) still shows its frame.
    if (!extents) extents = decorationsFromParent(frame);
    if (extents) setDecorations(frame, *extents);
}

bool X11Driver::waitForExtents(HWND frame, int timeoutMs) {
    return waitFor([&](const xcb_generic_event_t& e) { return isPropertyChange(e, frame, atoms_._NET_FRAME_EXTENTS); },
                   timeoutMs) != nullptr;
}

std::optional<Extents> X11Driver::decorationsFromParent(HWND frame) {
    xcb_connection_t* c = connection_.get();
    if (!findFrame(frame)) return std::nullopt;
    // The top-level window that stands on the root for the frame: the manager's, or the frame itself.
    xcb_window_t top = frame;
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, top), xcb_query_tree_reply);
        if (!tree) return std::nullopt;
        if (tree->parent == screen_->root || tree->parent == XCB_WINDOW_NONE) break;
        top = tree->parent;
    }
    if (top == frame) return Extents{};
    const auto geometryCookie = xcb_get_geometry(c, top);
    const auto ownCookie = xcb_get_geometry(c, frame);
    const auto whereCookie = xcb_translate_coordinates(c, frame, screen_->root, 0, 0);
    auto outer = reply<xcb_get_geometry_reply_t>(c, geometryCookie, xcb_get_geometry_reply);
    auto own = reply<xcb_get_geometry_reply_t>(c, ownCookie, xcb_get_geometry_reply);
    auto where = reply<xcb_translate_coordinates_reply_t>(c, whereCookie, xcb_translate_coordinates_reply);
    if (!outer || !own || !where) return std::nullopt;
    // A frame drawn with an alpha channel (weston's) holds a shadow around what the user sees
    // as decorations: its size tells nothing of them, and the window keeps its whole size.
    if (outer->depth == 32) return Extents{};
    const int outerRight = outer->x + outer->width + 2 * outer->border_width;
    const int outerBottom = outer->y + outer->height + 2 * outer->border_width;
    auto sane = [](int v) { return std::clamp(v, 0, 1000); };
    return Extents{sane(where->dst_x - outer->x), sane(outerRight - (where->dst_x + own->width)),
                   sane(where->dst_y - outer->y), sane(outerBottom - (where->dst_y + own->height))};
}

bool X11Driver::setDecorations(HWND frame, const Extents& extents) {
    NativeWindow* f = findFrame(frame);
    if (!f) return false;
    auto [it, added] = extents_.try_emplace(frame, extents);
    if (!added && it->second == extents) return false;
    it->second = extents;
    debugLine("decorations of window 0x%08x: left %d, right %d, top %d, bottom %d", frame, extents.left, extents.right,
              extents.top, extents.bottom);
    if (f->created) placeFrame(frame, *f);
    return true;
}

void X11Driver::placeFrame(HWND frame, NativeWindow& window) {
    xcb_connection_t* c = connection_.get();
    const Rect inner = innerOf(window.outer, frameExtents(frame));
    // The size hints first: a manager refuses a size outside the minimum and maximum it knows.
    setFixedGeometryHints(c, frame, inner);
    resize(window, inner.cx, inner.cy);
    // The position is asked for only when it changed: a manager keeps its frame's corner where
    // it is when only the size changes, while some (twm) would take a repeated position as the
    // place of the window's border and move the frame by the width of theirs.
    const bool move = inner.x != window.asked.x || inner.y != window.asked.y;
    const uint32_t values[] = {static_cast<uint32_t>(coordinate(inner.x)), static_cast<uint32_t>(coordinate(inner.y)),
                               dimension(inner.cx), dimension(inner.cy)};
    const uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    if (move)
        xcb_configure_window(c, frame, mask | XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    else
        xcb_configure_window(c, frame, mask, values + 2);
    window.asked = inner;
    xcb_flush(c);
}

void X11Driver::onPropertyChanged(const xcb_property_notify_event_t& event, EventSink& sink) {
    if (event.atom != atoms_._NET_FRAME_EXTENTS) return;
    const NativeWindow* f = findFrame(event.window);
    if (!f || !f->created) return;
    const Extents extents = readFrameExtents(connection_.get(), atoms_, event.window).value_or(Extents{});
    if (setDecorations(event.window, extents)) sink.extentsChanged(event.window);
}

void X11Driver::onReparented(const xcb_reparent_notify_event_t& event, EventSink& sink) {
    const NativeWindow* f = findFrame(event.window);
    if (!f || !f->created || event.event != event.window) return;
    std::optional<Extents> extents;
    if (event.parent == screen_->root)
        extents = Extents{};  // the manager let go of it (it ended): no decorations any more
    else if (!readFrameExtents(connection_.get(), atoms_, event.window))
        extents = decorationsFromParent(event.window);  // one that publishes them tells them as a property
    if (extents && setDecorations(event.window, *extents)) sink.extentsChanged(event.window);
}

}  // namespace pm::x11
