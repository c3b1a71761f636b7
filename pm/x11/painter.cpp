// painter.cpp - drawing the client background, the 3-D push button and static text with cairo.
#include "pm/x11/painter.h"

#include "pm/x11/label_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace pm::x11 {
namespace {

using core::Mnemonic;
using core::parseMnemonic;

constexpr double kFontSize = 12.0;  // pixels at the standard density (9 points at 96 dpi)
// A push button's edges, in units from its outside: the outline and the two bevels, then the
// focus indicator, then the gap left between it and the label across and along.
constexpr int kFocusInset = 4;
constexpr int kFaceInside = kFocusInset + 1;
constexpr int kGapAcross = 2, kGapAlong = 1;

struct MetricsDeleter {
    void operator()(PangoFontMetrics* m) const noexcept { pango_font_metrics_unref(m); }
};

// The context's family at the label's size: `textScale` times the standard one.
FontDescriptionPtr labelFont(PangoContext* text, double textScale) {
    FontDescriptionPtr font{pango_font_description_copy(pango_context_get_font_description(text))};
    pango_font_description_set_absolute_size(font.get(), kFontSize * textScale * PANGO_SCALE);
    return font;
}

// The label laid out as one line: the script of each run shaped in a font that has its
// glyphs, the runs in their bidirectional order, the paragraph's direction from its text.
PangoLayoutPtr layOut(PangoContext* text, const std::string& shown, const PangoFontDescription* font) {
    PangoLayoutPtr layout{pango_layout_new(text)};
    pango_layout_set_font_description(layout.get(), font);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));
    return layout;
}

double logicalWidth(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / double(PANGO_SCALE);
}

void setColour(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void fill(cairo_t* cr, double x, double y, double w, double h, uint32_t rgb) {
    setColour(cr, rgb);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Draws `label` with its left end at x and its baseline where the family's own ascent and
// descent are centred vertically in [0, height): every language's label sits on the line the
// English one does, whatever fallback font draws it.
void drawLabel(cairo_t* cr, PangoLayout* layout, const PangoFontDescription* font, const Mnemonic& label, double x,
               int height, uint32_t colour, double s) {
    PangoContext* text = pango_layout_get_context(layout);
    const std::unique_ptr<PangoFontMetrics, MetricsDeleter> metrics{pango_context_get_metrics(text, font, nullptr)};
    const double ascent = pango_font_metrics_get_ascent(metrics.get()) / double(PANGO_SCALE);
    const double descent = pango_font_metrics_get_descent(metrics.get()) / double(PANGO_SCALE);
    const double baseline = std::round((height - (ascent + descent)) / 2.0 + ascent);
    setColour(cr, colour);
    cairo_move_to(cr, x, baseline - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
    pango_cairo_show_layout(cr, layout);
    if (label.underlineStart == std::string::npos) return;
    // The marked letter's place in the line, wherever the bidirectional order put it.
    PangoRectangle letter;
    pango_layout_index_to_pos(layout, static_cast<int>(label.underlineStart), &letter);
    const double from = std::min(letter.x, letter.x + letter.width) / double(PANGO_SCALE);
    const double to = std::max(letter.x, letter.x + letter.width) / double(PANGO_SCALE);
    const double underlineY = baseline + s + s / 2;
    cairo_set_line_width(cr, s);
    cairo_move_to(cr, std::round(x + from), underlineY);
    cairo_line_to(cr, std::round(x + to), underlineY);
    cairo_stroke(cr);
}

// A bevel: `topLeft` along the top and left edges, `bottomRight` along the others, `width` wide.
void bevel(cairo_t* cr, double x, double y, double w, double h, double width, uint32_t topLeft, uint32_t bottomRight) {
    fill(cr, x, y, w, width, topLeft);
    fill(cr, x, y, width, h, topLeft);
    fill(cr, x, y + h - width, w, width, bottomRight);
    fill(cr, x + w - width, y, width, h, bottomRight);
}

// The keyboard focus: a dotted rectangle inside the bevel, as classic toolkits draw it, in the
// palette's focus colour so that it shows on the face. Each dot is a whole unit square, every
// other unit from the corners, so that it stays crisp at every scale.
void focusIndicator(cairo_t* cr, const Palette& p, double w, double h, double s) {
    const double inset = kFocusInset * s;
    const double right = w - inset - s, bottom = h - inset - s;  // the last dots' corners
    if (right <= inset || bottom <= inset) return;
    setColour(cr, p.focusRing);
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

int paintPushButton(cairo_t* cr, const Palette& p, PangoContext* text, const Look& look, int width, int height,
                    double s, double t) {
    const double w = width, h = height;
    fill(cr, 0, 0, w, h, p.outline);
    fill(cr, s, s, w - 2 * s, h - 2 * s, p.buttonFace);
    if (look.pressed) {
        bevel(cr, s, s, w - 2 * s, h - 2 * s, s, p.darkBevel, p.buttonFace);
    } else {
        bevel(cr, s, s, w - 2 * s, h - 2 * s, s, p.lightBevel, p.darkBevel);
        bevel(cr, 2 * s, 2 * s, w - 4 * s, h - 4 * s, s, p.buttonFace, p.darkBevel);
    }
    const Mnemonic label = parseMnemonic(look.text);
    const FontDescriptionPtr font = labelFont(text, t);
    const PangoLayoutPtr layout = layOut(text, label.shown, font.get());
    const double shift = look.pressed ? s : 0;  // a pressed face seems to sink under the pointer
    const double x = std::round((w - logicalWidth(layout.get())) / 2.0) + shift;
    cairo_save(cr);
    cairo_translate(cr, 0, shift);
    drawLabel(cr, layout.get(), font.get(), label, x, height, look.enabled ? p.text : p.disabledText, s);
    cairo_restore(cr);
    if (look.focused && look.enabled) focusIndicator(cr, p, w, h, s);
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

int paintStaticText(cairo_t* cr, const Palette& p, PangoContext* text, const Look& look, int width, int height,
                    double s, double t) {
    fill(cr, 0, 0, width, height, p.window);
    const Mnemonic label = parseMnemonic(look.text);
    const FontDescriptionPtr font = labelFont(text, t);
    const PangoLayoutPtr layout = layOut(text, label.shown, font.get());
    // Text that runs right to left starts at the right edge.
    const bool rightToLeft = pango_layout_get_direction(layout.get(), 0) == PANGO_DIRECTION_RTL;
    const double x = rightToLeft ? std::round(width - logicalWidth(layout.get())) : 0;
    drawLabel(cr, layout.get(), font.get(), label, x, height, look.enabled ? p.text : p.disabledText, s);
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

}  // namespace

double labelWidth(PangoContext* text, const Look& look, double textScale) {
    const FontDescriptionPtr font = labelFont(text, textScale);
    return logicalWidth(layOut(text, parseMnemonic(look.text).shown, font.get()).get());
}

Size controlSize(PangoContext* text, const Look& look, int scale, double textScale) {
    const FontDescriptionPtr font = labelFont(text, textScale);
    const PangoLayoutPtr layout = layOut(text, parseMnemonic(look.text).shown, font.get());
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // As tall as the family's line (what drawLabel centres), or the fallback fonts' if taller;
    // the underline of the marked letter lies within the family's descent.
    const std::unique_ptr<PangoFontMetrics, MetricsDeleter> metrics{pango_context_get_metrics(text, font.get(), nullptr)};
    const int line = pango_font_metrics_get_ascent(metrics.get()) + pango_font_metrics_get_descent(metrics.get());
    const int width = static_cast<int>(std::ceil(logical.width / double(PANGO_SCALE)));
    const int height = static_cast<int>(std::ceil(std::max(line, logical.height) / double(PANGO_SCALE)));
    if (look.kind != WidgetKind::PushButton) return {width, height};
    // The pressed face shifts the label by a unit: inside the gap.
    return {width + 2 * (kFaceInside + kGapAcross) * scale, height + 2 * (kFaceInside + kGapAlong) * scale};
}

int paintLook(cairo_t* cr, const Look& look, int width, int height, PangoContext* text, int scale, double textScale,
              const Palette& palette) {
    const double s = scale;
    // The context follows the surface it draws on (its transformation and font options).
    pango_cairo_update_context(cr, text);
    switch (look.kind) {
    case WidgetKind::PushButton:
        return paintPushButton(cr, palette, text, look, width, height, s, textScale);
    case WidgetKind::StaticText:
        return paintStaticText(cr, palette, text, look, width, height, s, textScale);
    case WidgetKind::Frame:
    case WidgetKind::Client:
        fill(cr, 0, 0, width, height, palette.window);
        break;
    }
    return 0;
}

}  // namespace pm::x11
