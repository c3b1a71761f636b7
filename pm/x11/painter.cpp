// painter.cpp - drawing the client background, the 3-D push button and static text with cairo.
#include "pm/x11/painter.h"

#include <algorithm>
#include <cmath>

namespace pm::x11 {
namespace {

constexpr uint32_t kLightBevel = 0xFFFFFF;
constexpr uint32_t kDarkBevel = 0x808080;
constexpr uint32_t kOutline = 0x000000;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0x808080;
constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kFontSize = 12.0;

void setColour(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void fill(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb) {
    setColour(cr, rgb);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Draws `label` with its left end at x and its baseline centred vertically in [0, height).
void drawLabel(cairo_t* cr, const Mnemonic& label, double x, int height, uint32_t colour, double s) {
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double baseline = std::round((height - (font.ascent + font.descent)) / 2.0 + font.ascent);
    setColour(cr, colour);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, label.shown.c_str());
    if (label.underlineStart == std::string::npos) return;
    cairo_text_extents_t before, letter;
    cairo_text_extents(cr, label.shown.substr(0, label.underlineStart).c_str(), &before);
    cairo_text_extents(cr, label.shown.substr(label.underlineStart, label.underlineLength).c_str(), &letter);
    const double underlineY = baseline + s + s / 2;
    cairo_set_line_width(cr, s);
    cairo_move_to(cr, std::round(x + before.x_advance), underlineY);
    cairo_line_to(cr, std::round(x + before.x_advance + letter.x_advance), underlineY);
    cairo_stroke(cr);
}

double labelWidth(cairo_t* cr, const Mnemonic& label) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.shown.c_str(), &extents);
    return extents.x_advance;
}

// A bevel: `topLeft` along the top and left edges, `bottomRight` along the others, `width` wide.
void bevel(cairo_t* cr, double x, double y, double w, double h, double width, uint32_t topLeft, uint32_t bottomRight) {
    fill(cr, x, y, w, width, topLeft);
    fill(cr, x, y, width, h, topLeft);
    fill(cr, x, y + h - width, w, width, bottomRight);
    fill(cr, x + w - width, y, width, h, bottomRight);
}

// The keyboard focus: a dotted rectangle inside the bevel, as classic toolkits draw it, in the
// text colour so that it shows on the face. Each dot is a whole unit square, every other unit
// from the corners, so that it stays crisp at every scale.
void focusIndicator(cairo_t* cr, double w, double h, double s) {
    const double inset = 4 * s;
    const double right = w - inset - s, bottom = h - inset - s;  // the last dots' corners
    if (right <= inset || bottom <= inset) return;
    setColour(cr, kText);
    for (double x = inset; x <= right; x += 2 * s) {
        cairo_rectangle(cr, x, inset, s, s);
        cairo_rectangle(cr, x, bottom, s, s);
    }
    for (double y = inset + 2 * s; y < bottom; y += 2 * s) {
        cairo_rectangle(cr, inset, y, s, s);
        cairo_rectangle(cr, right, y, s, s);
    }
    cairo_fill(cr);
}

void paintPushButton(cairo_t* cr, const Look& look, int width, int height, double s) {
    const double w = width, h = height;
    fill(cr, 0, 0, w, h, kOutline);
    fill(cr, s, s, w - 2 * s, h - 2 * s, kButtonFaceColour);
    if (look.pressed) {
        bevel(cr, s, s, w - 2 * s, h - 2 * s, s, kDarkBevel, kButtonFaceColour);
    } else {
        bevel(cr, s, s, w - 2 * s, h - 2 * s, s, kLightBevel, kDarkBevel);
        bevel(cr, 2 * s, 2 * s, w - 4 * s, h - 4 * s, s, kButtonFaceColour, kDarkBevel);
    }
    const Mnemonic label = parseMnemonic(look.text);
    const double shift = look.pressed ? s : 0;  // a pressed face seems to sink under the pointer
    const double x = std::round((w - labelWidth(cr, label)) / 2.0) + shift;
    cairo_save(cr);
    cairo_translate(cr, 0, shift);
    drawLabel(cr, label, x, height, look.enabled ? kText : kGreyText, s);
    cairo_restore(cr);
    if (look.focused && look.enabled) focusIndicator(cr, w, h, s);
}

void paintStaticText(cairo_t* cr, const Look& look, int width, int height, double s) {
    fill(cr, 0, 0, width, height, kWindowColour);
    drawLabel(cr, parseMnemonic(look.text), 0, height, look.enabled ? kText : kGreyText, s);
}

}  // namespace

Mnemonic parseMnemonic(std::string_view text) {
    Mnemonic m;
    m.shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '~') {
            m.shown += text[i];
            continue;
        }
        if (i + 1 < text.size() && m.underlineStart == std::string::npos && text[i + 1] != '~') {
            m.underlineStart = m.shown.size();
            m.underlineLength = std::min(sequenceLength(static_cast<unsigned char>(text[i + 1])), text.size() - i - 1);
        } else if (i + 1 < text.size() && text[i + 1] == '~') {
            m.shown += '~';  // "~~" shows one tilde
            ++i;
        }
    }
    return m;
}

void paintLook(cairo_t* cr, const Look& look, int width, int height, cairo_font_face_t* font, int scale) {
    const double s = scale;
    if (font)
        cairo_set_font_face(cr, font);
    else
        cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize * s);
    switch (look.kind) {
    case WidgetKind::PushButton:
        paintPushButton(cr, look, width, height, s);
        break;
    case WidgetKind::StaticText:
        paintStaticText(cr, look, width, height, s);
        break;
    case WidgetKind::Frame:
    case WidgetKind::Client:
        fill(cr, 0, 0, width, height, kWindowColour);
        break;
    }
}

}  // namespace pm::x11
