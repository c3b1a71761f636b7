// native_geometry.cpp - the program's units and the display's pixels: rectangles turned over,
// from the platform's bottom-left origin to the display's top-left one, and scaled.
#include "pm/core/native_geometry.h"

#include <algorithm>

namespace pm::core {

// At least 1: each display makes its scale so (the X one in desktopDensity).
int pixelsPerUnit(State& st) { return st.driver().pixelsPerUnit(); }

Size screenUnits(State& st) {
    const Size pixels = st.driver().screenSize();
    const int s = pixelsPerUnit(st);
    return {pixels.cx / s, pixels.cy / s};
}

Rect nativeRect(State& st, const Window& w) {
    // The platform counts y upwards from the bottom-left corner of the parent, in units; the
    // display counts pixels downwards from the top-left corner of the parent's native window.
    // A frame's native window begins inside its decorations.
    const int s = pixelsPerUnit(st);
    if (w.parent == NULLHANDLE) return {w.x * s, (screenUnits(st).cy - w.y - w.cy) * s, w.cx * s, w.cy * s};
    const Window* parent = st.find(w.parent);
    if (!parent) return {w.x * s, w.y * s, w.cx * s, w.cy * s};
    if (parent->kind == WidgetKind::Frame) {
        const Extents e = st.driver().frameExtents(parent->hwnd);
        if (parent->client == w.hwnd) {
            // The client fills what the decorations leave, to the pixel, unless the manager keeps
            // it at a size of its own.
            if (const auto imposed = st.driver().imposedClientSize(parent->hwnd))
                return {0, 0, imposed->cx, imposed->cy};
            return {0, 0, std::max(0, parent->cx * s - e.left - e.right),
                    std::max(0, parent->cy * s - e.top - e.bottom)};
        }
        return {w.x * s - e.left, (parent->cy - w.y - w.cy) * s - e.top, w.cx * s, w.cy * s};
    }
    // Measured from the bottom of the parent's pixels, which a client may have a few more of
    // than its units cover.
    return {w.x * s, nativeRect(st, *parent).cy - (w.y + w.cy) * s, w.cx * s, w.cy * s};
}

void placeNative(State& st, Window& w) {
    w.native = nativeRect(st, w);
    st.driver().setGeometry(w.hwnd, w.native);
    // Children keep their platform position, measured from the bottom: when the height
    // changes their native position changes with it.
    for (HWND child : w.children)
        if (Window* c = st.find(child)) placeNative(st, *c);
}

}  // namespace pm::core
