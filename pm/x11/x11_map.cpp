// x11_map.cpp - when a shown frame is mapped.
//
// The program shows its frame before it makes the controls inside it: mapped then, the frame
// would appear empty, and each control would appear, and be drawn, a moment later, one round
// trip of the display after another. Where the frame's decorations are settled before it is
// mapped, its map is held until the program first waits for a message: by then what it made
// inside the frame is made, placed and painted (window_image.h), and the frame appears whole,
// in one step. Where the manager tells the decorations only once the window is mapped, the
// frame is mapped as it is shown: the client area the program reads next must be the one the
// user sees.
#include "pm/x11/x11_driver.h"

#include "pm/x11/window_image.h"
#include "pm/x11/window_manager.h"

#include <algorithm>
#include <utility>

namespace pm::x11 {

bool X11Driver::canHoldMap(const NativeWindow& frame) const {
    if (!desktop_.anyManager) return true;
    return frame.record->learningBegun() && frame.record->decorations().way == DecorationWay::ToldBeforeMapping;
}

void X11Driver::mapHeldFrames(EventSink& sink) {
    std::vector<std::pair<uint64_t, HWND>> held;
    for (const auto& [id, w] : windows_)
        if (w.record && w.record->mapPending) held.emplace_back(w.order, id);
    std::ranges::sort(held);
    for (const auto& [order, frame] : held) {
        const Extents before = frameExtents(frame);
        const std::optional<Size> imposedBefore = imposedClientSize(frame);
        mapFrame(frame);
        const NativeWindow* f = findFrame(frame);
        if (!f) continue;
        const std::optional<Size> imposed = imposedClientSize(frame);
        const bool imposedChanged = imposed.has_value() != imposedBefore.has_value() ||
                                    (imposed && (imposed->cx != imposedBefore->cx || imposed->cy != imposedBefore->cy));
        // A manager that changed what it told as it took the window in: the core lays the
        // frame out again, as for any later change.
        if (frameExtents(frame) != before || imposedChanged) sink.extentsChanged(frame);
    }
}

void X11Driver::mapFrame(HWND frame) {
    NativeWindow* f = findFrame(frame);
    if (!f || !f->created) return;
    f->record->mapPending = false;
    const bool activate = std::exchange(f->record->activatePending, false);
    // Its first map follows its making, where the manager was confirmed.
    const bool firstMap = !std::exchange(f->record->mappedOnce, true);
    xcb_connection_t* c = connection_.get();
    // What was drawn inside it while its map was held, in the order made, then the map, in one burst.
    std::vector<std::pair<uint64_t, HWND>> drawn;
    for (const auto& [id, w] : windows_)
        if (w.frame == frame && w.heldImage) drawn.emplace_back(w.order, id);
    std::ranges::sort(drawn);
    for (const auto& [order, id] : drawn) {
        NativeWindow& w = windows_.at(id);
        const SurfacePtr image = std::move(w.heldImage);
        // Drawn at the size it had then; a window resized since is drawn again on its Expose.
        if (imageDepth_) setBackgroundImage(c, id, *imageDepth_, image.get());
    }
    // Whether the one-copy claim held is asked with the map, and read once it is sent: an
    // answer that came sooner, while the program made and painted its controls, would be a
    // wait of its own before the map.
    oneCopy_.askCheck(c);
    xcb_map_window(c, frame);
    quiet_ = false;
    xcb_flush(c);
    oneCopy_.publish(c, frame);
    awaitDecorations(frame);
    if (activate && findFrame(frame)) activateNow(frame, firstMap);
}

}  // namespace pm::x11
