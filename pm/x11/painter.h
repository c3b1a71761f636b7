// painter.h - how windows of the layer look: the system colours and the controls' drawing.
#pragma once

#include "pm/driver.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace pm::x11 {

// The system window colour, 0xRRGGBB: also the X background of frames and clients, so the
// server clears them to the right colour before the first paint.
inline constexpr uint32_t kWindowColour = 0xFFFFFF;
inline constexpr uint32_t kButtonFaceColour = 0xD4D0C8;

// A label as shown: the '~' marks dropped, and the byte range of the letter to underline.
struct Mnemonic {
    std::string shown;
    size_t underlineStart = std::string::npos;  // npos: nothing underlined
    size_t underlineLength = 0;
};
Mnemonic parseMnemonic(std::string_view text);

// Draws a window of `width` x `height` pixels with the look the core chose, its label in
// `font` (nullptr: the label family found by name), at `scale` pixels per unit (the driver's,
// at least 1): lines, bevels and the label grow with it.
void paintLook(cairo_t* cr, const Look& look, int width, int height, cairo_font_face_t* font = nullptr,
               int scale = 1);

}  // namespace pm::x11
