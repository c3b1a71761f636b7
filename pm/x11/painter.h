// painter.h - how windows of the layer look: the system colours and the controls' drawing.
#pragma once

#include "pm/core/mnemonic.h"
#include "pm/driver.h"

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>

namespace pm::x11 {

// The system window colour, 0xRRGGBB: also the X background of frames and clients, so the
// server clears them to the right colour before the first paint.
inline constexpr uint32_t kWindowColour = 0xFFFFFF;
inline constexpr uint32_t kButtonFaceColour = 0xD4D0C8;

// Draws a window of `width` x `height` pixels with the look the core chose, its label laid out
// in `text` (the desktop's font and rendering options), at `scale` pixels per unit: lines,
// bevels and the label grow with it (`scale` is the driver's, at least 1). Returns how many of the label's characters no installed
// font has a glyph for (drawn as empty boxes): 0 when every one is drawn.
int paintLook(cairo_t* cr, const Look& look, int width, int height, PangoContext* text, int scale = 1);

// How wide the label of `look` is when drawn in `text` at `scale`, in pixels (the button does
// not grow to it yet: a label wider than its button is cut at the button's edges).
double labelWidth(PangoContext* text, const Look& look, int scale = 1);

}  // namespace pm::x11
