// client_fit.cpp - a frame's client area as the display finally leaves it: the controls laid out
// in the area the program read stay where the user expects them, and stay whole.
//
// On a desktop the decorations around a frame are the window manager's, and some managers tell
// them late (after the program laid its controls out), change them, or draw more than a small
// frame can hold. The program placed its controls in the client area it read; when the display
// changes that area afterwards, the controls keep their place relative to its centre (where a
// program centred a button, it stays centred), and a frame whose decorations leave its client
// less room than its largest control needs grows just enough, keeping its top-left corner.
#include "pm/core/client_fit.h"

#include "pm/core/native_geometry.h"

#include <algorithm>

namespace pm::core {
namespace {

// The position of a control of size `size` on one axis after its parent went from `before` to
// `after`: as far from the centre as it was, and inside the parent wherever it fits.
LONG keptFromCentre(LONG position, LONG size, LONG before, LONG after) {
    const LONG moved = position + (after - before) / 2;
    return size <= after ? std::clamp<LONG>(moved, 0, after - size) : moved;
}

}  // namespace

void layoutClient(State& st, Window& frame, ClientChange change) {
    Window* client = st.find(frame.client);
    if (!client) return;
    // The decorations are pixels: the client has the whole units that they leave.
    const Extents e = st.driver().frameExtents(frame.hwnd);
    const int s = pixelsPerUnit(st);
    const auto imposed = st.driver().imposedClientSize(frame.hwnd);  // the manager's own size, in pixels
    const LONG cx = std::max<LONG>(0, (imposed ? imposed->cx : frame.cx * s - e.left - e.right) / s);
    const LONG cy = std::max<LONG>(0, (imposed ? imposed->cy : frame.cy * s - e.top - e.bottom) / s);
    const LONG x = e.left / s;
    // Its bottom is e.bottom above the frame's, unless the manager keeps the client area at a
    // size of its own: then it stands against the top-left corner of the frame's native window.
    const LONG y = imposed ? (frame.cy * s - e.top - imposed->cy) / s : e.bottom / s;
    const bool resized = cx != client->cx || cy != client->cy;
    if (!resized && client->x == x && client->y == y && client->native == nativeRect(st, *client))
        return;  // already in place
    if (resized && change == ClientChange::ByDisplay) keepControlsCentred(st, *client, cx, cy);
    client->x = x;
    client->y = y;
    client->cx = cx;
    client->cy = cy;
    placeNative(st, *client);
    if (resized) {
        invalidate(*client);
        WinSendMsg(client->hwnd, WM_SIZE, MPVOID, MPFROM2SHORT(cx, cy));
    }
}

void keepControlsCentred(State& st, Window& client, LONG cx, LONG cy) {
    for (HWND h : client.children) {
        Window* control = st.find(h);
        if (!control) continue;
        control->x = keptFromCentre(control->x, control->cx, client.cx, cx);
        control->y = keptFromCentre(control->y, control->cy, client.cy, cy);
    }
}

Window* frameOfClientChild(State& st, const Window& w) {
    Window* parent = st.find(w.parent);
    Window* frame = parent ? st.find(parent->parent) : nullptr;
    return frame && frame->kind == WidgetKind::Frame && frame->client == parent->hwnd ? frame : nullptr;
}

void fitClientToControls(State& st, Window& frame) {
    const Window* client = st.find(frame.client);
    if (!client) return;
    LONG roomCx = 0, roomCy = 0;  // what the largest control needs
    for (HWND h : client->children)
        if (const Window* control = st.find(h)) {
            roomCx = std::max(roomCx, control->cx);
            roomCy = std::max(roomCy, control->cy);
        }
    // The decorations are pixels; the client has the whole units they leave (see layoutClient).
    const Extents e = st.driver().frameExtents(frame.hwnd);
    const int s = pixelsPerUnit(st);
    const LONG askedCx = frame.cx - frame.grownCx, askedCy = frame.cy - frame.grownCy;
    const auto units = [s](int pixels) { return static_cast<LONG>((std::max(0, pixels) + s - 1) / s); };
    LONG growCx = std::max<LONG>(0, roomCx - (askedCx - units(e.left + e.right)));
    LONG growCy = std::max<LONG>(0, roomCy - (askedCy - units(e.top + e.bottom)));
    if (st.driver().imposedClientSize(frame.hwnd)) {
        // The manager keeps the client area at a size of its own: asking for another would
        // only start a tug of war.
        growCx = frame.grownCx;
        growCy = frame.grownCy;
    }
    if (growCx != frame.grownCx || growCy != frame.grownCy) {
        const LONG top = frame.y + frame.cy;  // the platform counts y from the bottom: the top edge stays
        frame.cx = askedCx + growCx;
        frame.cy = askedCy + growCy;
        frame.y = top - frame.cy;
        frame.grownCx = growCx;
        frame.grownCy = growCy;
        st.driver().setGeometry(frame.hwnd, nativeRect(st, frame));
    }
    layoutClient(st, frame, ClientChange::ByDisplay);
}

}  // namespace pm::core
