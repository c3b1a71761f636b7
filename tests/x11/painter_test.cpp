// painter_test.cpp - the controls' looks, drawn on an image surface.
#include "pm/x11/cairo_ptr.h"
#include "pm/x11/label_text.h"
#include "pm/x11/painter.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace xtest {
namespace {

// Painting outside a driver leaves cairo's and fontconfig's process-wide caches behind; give
// them back when the tests end, as the driver does on release, so a leak checker sees only
// real leaks.
// The labels' text is laid out in a context as the driver makes it with no settings manager
// on the desktop, let go of before those caches.
class FontCaches : public ::testing::Environment {
public:
    void TearDown() override {
        text.reset();
        cairo_debug_reset_static_data();
        FcFini();
    }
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

// Paints a look on a 100 x 30 image and returns its pixels, 0xRRGGBB.
std::vector<uint32_t> render(const pm::Look& l, int width = 100, int height = 30, int scale = 1) {
    pm::x11::SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)};
    {
        pm::x11::ContextPtr cr{cairo_create(surface.get())};
        pm::x11::paintLook(cr.get(), l, width, height, labelText(), scale);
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
    EXPECT_EQ(pixels[15 * 100 + 5], pm::x11::kButtonFaceColour);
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
    EXPECT_TRUE(std::ranges::any_of(grey, [](uint32_t p) { return p != pm::x11::kButtonFaceColour; })) << "no label";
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

TEST(PainterTest, ClientIsFilledWithTheWindowColour) {
    const auto pixels = render(look(pm::WidgetKind::Client), 40, 20);
    EXPECT_EQ(std::set<uint32_t>(pixels.begin(), pixels.end()), std::set<uint32_t>{pm::x11::kWindowColour});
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
