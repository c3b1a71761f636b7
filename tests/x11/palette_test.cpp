// palette_test.cpp - which palette the desktop's words choose, and that every row can be read.
#include "pm/x11/palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using pm::x11::choosePalette;
using pm::x11::contrastRatio;
using pm::x11::kPalettes;
using pm::x11::PaletteKind;

struct Choice {
    std::string theme;
    std::optional<uint32_t> scheme;
    PaletteKind chosen;
};

void PrintTo(const Choice& c, std::ostream* out) {
    *out << '"' << c.theme << "\" scheme " << (c.scheme ? std::to_string(*c.scheme) : "none");
}

class Chooser : public testing::TestWithParam<Choice> {};

TEST_P(Chooser, ChoosesTheRow) {
    EXPECT_EQ(choosePalette(GetParam().theme, GetParam().scheme), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Desktops, Chooser, testing::Values(
    Choice{"", std::nullopt, PaletteKind::Light},
    Choice{"Adwaita", std::nullopt, PaletteKind::Light},
    Choice{"Adwaita-dark", std::nullopt, PaletteKind::Dark},
    Choice{"Yaru-DARK", std::nullopt, PaletteKind::Dark},
    Choice{"Breeze-Dark", 0, PaletteKind::Dark},          // no preference: the name decides
    Choice{"dark", std::nullopt, PaletteKind::Light},     // not a "-dark" variant of a theme
    Choice{"Adwaita-darker", std::nullopt, PaletteKind::Light},
    Choice{"-dark", std::nullopt, PaletteKind::Dark},
    Choice{"HighContrast", std::nullopt, PaletteKind::HighContrast},
    Choice{"highcontrast", std::nullopt, PaletteKind::HighContrast},
    Choice{"HighContrastInverse", std::nullopt, PaletteKind::HighContrastInverse},
    // High contrast from the theme wins over the portal's preference.
    Choice{"HighContrast", 1, PaletteKind::HighContrast},
    Choice{"HighContrastInverse", 2, PaletteKind::HighContrastInverse},
    // The portal's preference wins over the theme's name.
    Choice{"Adwaita", 1, PaletteKind::Dark},
    Choice{"Adwaita-dark", 2, PaletteKind::Light},
    Choice{"", 1, PaletteKind::Dark},
    Choice{"", 2, PaletteKind::Light},
    // Values the preference does not define count as none.
    Choice{"Adwaita-dark", 3, PaletteKind::Dark},
    Choice{"", 0xFFFFFFFF, PaletteKind::Light},
    // Garbage: light, never a crash.
    Choice{std::string("\xFF\xFE-d\0ark", 8), std::nullopt, PaletteKind::Light},
    Choice{std::string(100000, 'x') + "-dark", std::nullopt, PaletteKind::Dark},
    Choice{"HighContrast ", std::nullopt, PaletteKind::Light}));

// Text is at least 7:1 against what it stands on in every row; disabled text too where the row
// is high contrast; the focus ring stands out from the face as a non-text mark must (3:1).
TEST(PaletteContrast, EveryRowIsReadable) {
    for (size_t row = 0; row < kPalettes.size(); ++row) {
        const auto& p = kPalettes[row];
        const auto kind = static_cast<PaletteKind>(row);
        SCOPED_TRACE(pm::x11::nameOf(kind));
        EXPECT_GE(contrastRatio(p.text, p.window), 7.0);
        EXPECT_GE(contrastRatio(p.text, p.buttonFace), 7.0);
        EXPECT_GE(contrastRatio(p.focusRing, p.buttonFace), 3.0);
        if (kind == PaletteKind::HighContrast || kind == PaletteKind::HighContrastInverse) {
            EXPECT_GE(contrastRatio(p.disabledText, p.window), 7.0);
            EXPECT_GE(contrastRatio(p.disabledText, p.buttonFace), 7.0);
        }
    }
}

// The arithmetic the check above relies on, on the pairs WCAG's own examples give.
TEST(PaletteContrast, RatiosOfKnownPairs) {
    EXPECT_DOUBLE_EQ(contrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(0x777777, 0x777777), 1.0);
    EXPECT_NEAR(contrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(0x595959, 0xFFFFFF), 7.0, 0.01);
}

// Light is the look the layer always had.
TEST(PaletteContrast, LightIsTheClassicLook) {
    const auto& light = kPalettes[0];
    EXPECT_EQ(light.window, 0xFFFFFFu);
    EXPECT_EQ(light.buttonFace, 0xD4D0C8u);
    EXPECT_EQ(light.text, 0x000000u);
    EXPECT_EQ(light.disabledText, 0x808080u);
}

}  // namespace
