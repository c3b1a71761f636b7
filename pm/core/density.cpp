// density.cpp - the program's sizes are units at the standard density; a desktop with larger
// text needs larger controls. As toolkits do, a control grows to hold its label as the display
// draws it, and its frame grows to hold the control; both come back to the program's own sizes
// when the text gets smaller again. What the program asked is kept (the size less the growth),
// so that no number drifts however often the desktop changes.
#include "pm/core/density.h"

#include "pm/core/client_fit.h"
#include "pm/core/native_geometry.h"
#include "pm/core/window.h"

#include <algorithm>

namespace pm::core {
namespace {

bool hasLabel(const Window& w) { return w.kind == WidgetKind::PushButton || w.kind == WidgetKind::StaticText; }

LONG unitsFor(int pixels, int s) { return (std::max(0, pixels) + s - 1) / s; }

void invalidateTree(State& st, Window& w) {
    invalidate(w);
    for (HWND child : w.children)
        if (Window* c = st.find(child)) invalidateTree(st, *c);
}

void fitControlsUnder(State& st, Window& w) {
    for (HWND child : w.children)
        if (Window* c = st.find(child)) {
            if (hasLabel(*c)) fitControlToLabel(st, *c);
            fitControlsUnder(st, *c);
        }
}

}  // namespace

bool fitControlToLabel(State& st, Window& control) {
    if (!sizeControlToLabel(st, control)) return false;
    placeNative(st, control);
    invalidate(control);
    return true;
}

bool sizeControlToLabel(State& st, Window& control) {
    if (!hasLabel(control)) return false;
    const int s = pixelsPerUnit(st);
    const auto needs = st.driver().controlNeeds(lookOf(st, control));
    const LONG askedCx = control.cx - control.grownCx, askedCy = control.cy - control.grownCy;
    const LONG growCx = needs ? std::max<LONG>(0, unitsFor(needs->cx, s) - askedCx) : 0;
    const LONG growCy = needs ? std::max<LONG>(0, unitsFor(needs->cy, s) - askedCy) : 0;
    if (growCx == control.grownCx && growCy == control.grownCy) return false;
    // About its centre: half the growth to each side, the odd unit to the right and the top.
    control.x += control.grownCx / 2 - growCx / 2;
    control.y += control.grownCy / 2 - growCy / 2;
    control.cx = askedCx + growCx;
    control.cy = askedCy + growCy;
    control.grownCx = growCx;
    control.grownCy = growCy;
    return true;
}

void followDesktop(State& st) {
    const int before = st.scale;
    st.scale = pixelsPerUnit(st);
    const Size screenBefore = {st.driver().screenSize().cx / before, st.driver().screenSize().cy / before};
    for (auto& [hwnd, w] : st.windows) {
        if (w->parent != NULLHANDLE || w->kind != WidgetKind::Frame) continue;
        Window& frame = *w;
        // The platform counts y from the bottom of the screen, whose height in units changed
        // with the scale: the top edge keeps its distance from the screen's top.
        const LONG fromTop = screenBefore.cy - (frame.y + frame.cy);
        frame.y = screenUnits(st).cy - fromTop - frame.cy;
        fitControlsUnder(st, frame);
        frame.native = nativeRect(st, frame);
        st.driver().setGeometry(frame.hwnd, frame.native);
        for (HWND child : frame.children)
            if (Window* c = st.find(child); c && child != frame.client) placeNative(st, *c);
        fitClientToControls(st, frame);
        if (Window* client = st.find(frame.client)) placeNative(st, *client);
        invalidateTree(st, frame);
    }
}

}  // namespace pm::core
