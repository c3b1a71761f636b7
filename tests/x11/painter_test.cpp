// painter_test.cpp - the controls' looks, drawn on an image surface.
#include "pm/x11/cairo_ptr.h"
#include "pm/x11/label_text.h"
#include "pm/x11/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace xtest {
namespace {

// The labels' text is laid out in a context as the driver makes it with no settings manager
// on the desktop; Pango's, cairo's and fontconfig's process-wide caches stay to the end, as
// in the driver (process_teardown.h).
class FontCaches : public ::testing::Environment {
public:
    void TearDown() override { text.reset(); }
    pm::x11::PangoContextPtr text;
};
auto* const fontCaches = static_cast<FontCaches*>(::testing::AddGlobalTestEnvironment(new FontCaches));

PangoContext* labelText() {
    if (!fontCaches->text) fontCaches->text = pm::x11::makeLabelContext({});
    return fontCaches->text.get();
}

pm::Look look(pm::WidgetKind kind, std::string text = "", bool enabled = true, bool pressed = false) {
    pm::Look l;
    l.kind = kind;
    l.text = std::move(text);
    l.enabled = enabled;
    l.pressed = pressed;
    return l;
}

// Paints a look on a 100 x 30 image and returns its pixels, 0xRRGGBB; the text at the scale
// unless told another size.
std::vector<uint32_t> render(const pm::Look& l, int width = 100, int height = 30, int scale = 1,
                             double textScale = 0) {
    pm::x11::SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)};
    {
        pm::x11::ContextPtr cr{cairo_create(surface.get())};
        pm::x11::paintLook(cr.get(), l, width, height, labelText(), scale, textScale > 0 ? textScale : scale);
    }
    cairo_surface_flush(surface.get());
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y * width)], cairo_image_surface_get_data(surface.get()) + y * stride,
                    static_cast<size_t>(width) * 4);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

int brightness(uint32_t rgb) { return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF); }

// Pixels of the middle of the face, where the label is.
std::vector<uint32_t> middle(const std::vector<uint32_t>& pixels, int width = 100) {
    std::vector<uint32_t> result;
    for (int y = 8; y < 22; ++y)
        for (int x = 25; x < 75; ++x) result.push_back(pixels[static_cast<size_t>(y * width + x)]);
    return result;
}

TEST(PainterTest, PushButtonHasBevelsAndADarkLabelInTheMiddle) {
    const auto pixels = render(look(pm::WidgetKind::PushButton, "~Cancel"));
    EXPECT_EQ(pixels[0], 0x000000u) << "outline";
    EXPECT_EQ(pixels[1 * 100 + 1], 0xFFFFFFu) << "light bevel at the top left";
    EXPECT_EQ(pixels[28 * 100 + 98], 0x808080u) << "dark bevel at the bottom right";
    EXPECT_EQ(pixels[15 * 100 + 5], pm::x11::paletteOf(pm::x11::PaletteKind::Light).buttonFace);
    const auto label = middle(pixels);
    EXPECT_TRUE(std::ranges::any_of(label, [](uint32_t p) { return brightness(p) < 100; })) << "no dark label";
}

TEST(PainterTest, PressedAndDisabledButtonsLookDifferent) {
    const auto normal = render(look(pm::WidgetKind::PushButton, "~Cancel"));
    const auto pressed = render(look(pm::WidgetKind::PushButton, "~Cancel", true, true));
    const auto disabled = render(look(pm::WidgetKind::PushButton, "~Cancel", false));
    EXPECT_NE(normal, pressed);
    EXPECT_EQ(pressed[1 * 100 + 1], 0x808080u) << "a pressed button is sunken: dark at the top left";
    const auto grey = middle(disabled);
    EXPECT_FALSE(std::ranges::any_of(grey, [](uint32_t p) { return brightness(p) < 100; })) << "label not greyed";
    EXPECT_TRUE(std::ranges::any_of(grey, [](uint32_t p) { return p != pm::x11::paletteOf(pm::x11::PaletteKind::Light).buttonFace; })) << "no label";
}

// The focus indicator: a dotted line 4 units inside the edge, dots and gaps one unit long and
// one unit wide; none on a button without the focus or a disabled one.
TEST(PainterTest, FocusedButtonShowsADottedRectangleAtAnyScale) {
    for (int s : {1, 2, 3}) {
        const int w = 100 * s, h = 30 * s;
        auto focused = look(pm::WidgetKind::PushButton, "~Cancel");
        focused.focused = true;
        const auto pixels = render(focused, w, h, s);
        const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; };
        std::string row;  // along the top edge of the indicator, one mark per unit
        for (int x = 4 * s; x < 16 * s; x += s) row += brightness(at(x, 4 * s)) < 100 ? '#' : '.';
        EXPECT_EQ(row, "#.#.#.#.#.#.") << "scale " << s;
        for (int y = 4 * s; y < 5 * s; ++y)  // the line is a whole unit wide
            EXPECT_LT(brightness(at(4 * s, y)), 100) << "scale " << s;
        EXPECT_GT(brightness(at(5 * s, 5 * s)), 300) << "inside the indicator, scale " << s;
        EXPECT_LT(brightness(at(4 * s, h - 5 * s)), 100) << "left edge near the bottom, scale " << s;

        EXPECT_NE(pixels, render(look(pm::WidgetKind::PushButton, "~Cancel"), w, h, s));
        auto disabled = focused;
        disabled.enabled = false;
        auto unfocusedDisabled = look(pm::WidgetKind::PushButton, "~Cancel", false);
        EXPECT_EQ(render(disabled, w, h, s), render(unfocusedDisabled, w, h, s));
    }
}

// A button of the size controlSize gives shows its label whole, clear of its focus indicator,
// at every window scale and text size, in every script; larger text asks more of it.
TEST(PainterTest, AButtonOfTheSizeItNeedsHoldsItsLabel) {
    struct Density {
        int scale;
        double text;
    };
    for (const char* label : {"~Cancel", "~Abbrechen", "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB(~C)"})
        for (const Density d : {Density{1, 0.5}, {1, 1}, {1, 1.25}, {1, 1.5}, {1, 3}, {2, 2}, {2, 2.5}, {3, 3}}) {
            SCOPED_TRACE(std::string(label) + " at scale " + std::to_string(d.scale) + ", text " + std::to_string(d.text));
            auto l = look(pm::WidgetKind::PushButton, label);
            l.focused = true;
            const pm::Size needs = pm::x11::controlSize(labelText(), l, d.scale, d.text);
            const pm::Size larger = pm::x11::controlSize(labelText(), l, d.scale, d.text * 1.5);
            EXPECT_GT(larger.cx, needs.cx);
            EXPECT_GT(larger.cy, needs.cy);
            const auto pixels = render(l, needs.cx, needs.cy, d.scale, d.text);
            const int inside = 5 * d.scale;  // within the focus indicator
            int dark = 0;
            for (int y = inside; y < needs.cy - inside; ++y)
                for (int x = inside; x < needs.cx - inside; ++x) {
                    if (brightness(pixels[static_cast<size_t>(y * needs.cx + x)]) >= 300) continue;
                    ++dark;
                    EXPECT_TRUE(y > inside && y < needs.cy - inside - 1 && x > inside && x < needs.cx - inside - 1)
                        << "label touches the focus indicator at " << x << "," << y;
                }
            EXPECT_GT(dark, 0) << "no label";
        }
}

// Every script the catalogs hold is drawn, with no empty boxes, in the fonts installed.
TEST(PainterTest, LabelsOfEveryScriptHaveTheirGlyphs) {
    for (const char* label : {"~Cancel", "~\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0",  // Отмена
                              "~\xCE\x91\xCE\xBA\xCF\x8D\xCF\x81\xCF\x89\xCF\x83\xCE\xB7",   // Ακύρωση
                              "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB(~C)",  // キャンセル
                              "\xE5\x8F\x96\xE6\xB6\x88(~C)",                            // 取消
                              "\xEC\xB7\xA8\xEC\x86\x8C(~C)",                            // 취소
                              "~\xD8\xA3\xD9\x84\xD8\xBA\xD9\x90",                      // ألغِ
                              "~\xD7\x91\xD7\x99\xD7\x98\xD7\x95\xD7\x9C"}) {         // ביטול
        pm::x11::SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 30)};
        pm::x11::ContextPtr cr{cairo_create(surface.get())};
        EXPECT_EQ(pm::x11::paintLook(cr.get(), look(pm::WidgetKind::PushButton, label), 100, 30, labelText()), 0)
            << label;
        EXPECT_GT(pm::x11::labelWidth(labelText(), look(pm::WidgetKind::PushButton, label)), 5.0) << label;
    }
    // A character no font has is counted, not hidden.
    pm::x11::SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 30)};
    pm::x11::ContextPtr cr{cairo_create(surface.get())};
    EXPECT_EQ(pm::x11::paintLook(cr.get(), look(pm::WidgetKind::PushButton, "\xF3\xB0\x80\x80"), 100, 30, labelText()),
              1);  // a private-use code point
}

TEST(PainterTest, ClientIsFilledWithTheWindowColour) {
    const auto pixels = render(look(pm::WidgetKind::Client), 40, 20);
    EXPECT_EQ(std::set<uint32_t>(pixels.begin(), pixels.end()), std::set<uint32_t>{pm::x11::paletteOf(pm::x11::PaletteKind::Light).window});
}

TEST(PainterTest, StaticTextStartsAtTheLeftEdge) {
    const auto pixels = render(look(pm::WidgetKind::StaticText, "Waiting"), 200, 30);
    auto inkInColumns = [&](int from, int to) {
        for (int y = 0; y < 30; ++y)
            for (int x = from; x < to; ++x)
                if (brightness(pixels[static_cast<size_t>(y * 200 + x)]) < 200) return true;
        return false;
    };
    EXPECT_TRUE(inkInColumns(0, 20));
    EXPECT_FALSE(inkInColumns(120, 200));
}

}  // namespace
}  // namespace xtest

namespace xtest {
namespace {

// The desktop's text settings become the labels' family and rendering options.
struct DesktopTextCase {
    const char* name;
    pm::x11::DesktopText desktop;
    const char* family;
    cairo_antialias_t antialias;
    cairo_hint_style_t hintStyle;
    cairo_subpixel_order_t order;
};

class DesktopTextTest : public ::testing::TestWithParam<DesktopTextCase> {};

TEST_P(DesktopTextTest, FamilyAndRenderingAreTheDesktops) {
    const auto& c = GetParam();
    const pm::x11::PangoContextPtr text = pm::x11::makeLabelContext(c.desktop);
    ASSERT_TRUE(text);
    const PangoFontDescription* font = pango_context_get_font_description(text.get());
    EXPECT_STREQ(pango_font_description_get_family(font), c.family);
    EXPECT_FALSE(pango_font_description_get_set_fields(font) & PANGO_FONT_MASK_SIZE) << "the size is the layer's";
    const cairo_font_options_t* options = pango_cairo_context_get_font_options(text.get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(cairo_font_options_get_antialias(options), c.antialias);
    EXPECT_EQ(cairo_font_options_get_hint_style(options), c.hintStyle);
    EXPECT_EQ(cairo_font_options_get_subpixel_order(options), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DesktopTextTest,
    ::testing::Values(
        DesktopTextCase{"NoSettingsManager", {}, "sans-serif", CAIRO_ANTIALIAS_DEFAULT, CAIRO_HINT_STYLE_SLIGHT,
                        CAIRO_SUBPIXEL_ORDER_DEFAULT},
        DesktopTextCase{"GnomeLike", {"Cantarell 11", 1, 1, "hintslight", "rgb"}, "Cantarell", CAIRO_ANTIALIAS_SUBPIXEL,
                        CAIRO_HINT_STYLE_SLIGHT, CAIRO_SUBPIXEL_ORDER_RGB},
        DesktopTextCase{"Grey", {"DejaVu Serif Bold 10", 1, 1, "hintfull", "none"}, "DejaVu Serif",
                        CAIRO_ANTIALIAS_GRAY, CAIRO_HINT_STYLE_FULL, CAIRO_SUBPIXEL_ORDER_DEFAULT},
        DesktopTextCase{"NoAntialiasNoHinting", {"Sans 9", 0, 0, "hintfull", "bgr"}, "Sans", CAIRO_ANTIALIAS_NONE,
                        CAIRO_HINT_STYLE_NONE, CAIRO_SUBPIXEL_ORDER_BGR},
        DesktopTextCase{"SizeOnlyName", {"11", std::nullopt, std::nullopt, "nonsense", "diagonal"}, "sans-serif",
                        CAIRO_ANTIALIAS_DEFAULT, CAIRO_HINT_STYLE_SLIGHT, CAIRO_SUBPIXEL_ORDER_DEFAULT}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace xtest
