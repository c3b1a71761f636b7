// painter.h - how windows of the layer look: the controls' drawing in a palette's colours.
#pragma once

#include "pm/core/mnemonic.h"
#include "pm/driver.h"
#include "pm/x11/palette.h"

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>

namespace pm::x11 {

// Draws a window of `width` x `height` pixels in `palette`'s colours with the look the core chose, its label laid out
// in `text` (the desktop's font and rendering options), at `scale` pixels per unit: lines,
// bevels and the label grow with it (`scale` is the driver's, at least 1). Returns how many of the label's characters no installed
// font has a glyph for (drawn as empty boxes): 0 when every one is drawn.
int paintLook(cairo_t* cr, const Look& look, int width, int height, PangoContext* text, int scale = 1,
              const Palette& palette = paletteOf(PaletteKind::Light));

// How wide the label of `look` is when drawn in `text` at `scale`, in pixels (the button does
// not grow to it yet: a label wider than its button is cut at the button's edges).
double labelWidth(PangoContext* text, const Look& look, int scale = 1);

}  // namespace pm::x11
