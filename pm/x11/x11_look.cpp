// x11_look.cpp - the colours windows are drawn in, following the desktop's theme and its
// colour-scheme preference, and the focus ring shown only in the active frame.
#include "pm/x11/x11_driver.h"

#include "pm/x11/a11y/bridge.h"
#include "pm/x11/diagnostics.h"

namespace pm::x11 {

void X11Driver::takeDesktopLook() {
    if (!accessibility_) return;
    if (const auto scheme = accessibility_->takeColourScheme()) {
        colourScheme_ = scheme;
        desktopLookChanged();
    }
}

void X11Driver::desktopLookChanged() {
    const PaletteKind chosen = choosePalette(themeName_, colourScheme_);
    if (chosen == palette_ || !usable()) return;
    palette_ = chosen;
    debugLine("desktop: %s palette", nameOf(palette_));
    // Every window's background first, then one Expose for each: the core repaints them all in
    // the same turn of its loop, and nothing else about them changes.
    xcb_connection_t* c = connection_.get();
    const Palette& palette = paletteOf(palette_);
    for (const auto& [hwnd, w] : windows_) {
        if (!w.created) continue;
        const uint32_t background[] = {pixelOf(w.kind == WidgetKind::PushButton ? palette.buttonFace : palette.window)};
        xcb_change_window_attributes(c, hwnd, XCB_CW_BACK_PIXEL, background);
        xcb_clear_area(c, 1, hwnd, 0, 0, 0, 0);
    }
    xcb_flush(c);
}

Look X11Driver::shownLook(const NativeWindow& window, const Look& look) {
    Look shown = look;
    const NativeWindow* frame = find(window.frame);
    shown.focused = look.focused && frame && frame->record && frame->record->active;
    return shown;
}

}  // namespace pm::x11
