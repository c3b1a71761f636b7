// painter.h - how windows of the layer look: the controls' drawing in a palette's colours.
#pragma once

#include "pm/core/mnemonic.h"
#include "pm/driver.h"
#include "pm/x11/palette.h"

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>

namespace pm::x11 {

// Draws a window of `width` x `height` pixels in `palette`'s colours with the look the core
// chose, its label laid out in `text` (the desktop's font and rendering options). Lines, bevels
// and the focus indicator are `scale` pixels wide (the window scale, a whole number, at least 1),
// so that every edge lands on a pixel; the label is drawn `textScale` times its standard size
// (the desktop's text density, any fraction). Returns how many of the label's characters no
// installed font has a glyph for (drawn as empty boxes): 0 when every one is drawn.
int paintLook(cairo_t* cr, const Look& look, int width, int height, PangoContext* text, int scale = 1,
              double textScale = 1.0, const Palette& palette = paletteOf(PaletteKind::Light));

// How wide the label of `look` is when drawn in `text` at `textScale`, in pixels.
double labelWidth(PangoContext* text, const Look& look, double textScale = 1.0);

// The size in pixels a control needs to show its label whole: the label at `textScale` with,
// for a push button, its outline, bevels, focus indicator and a gap around it at `scale`.
Size controlSize(PangoContext* text, const Look& look, int scale, double textScale);

}  // namespace pm::x11
