// palette.h - the colours windows of the layer are drawn in, one row per desktop theme, and the
// rule that picks the row from what the desktop says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pm::x11 {

// Every colour the painter uses, 0xRRGGBB.
struct Palette {
    uint32_t window;        // client and static text background; the X background of frames and clients
    uint32_t buttonFace;    // a push button's face; its X background
    uint32_t lightBevel;    // the raised edge, top and left
    uint32_t darkBevel;     // the shaded edge, bottom and right
    uint32_t outline;       // the line around a button
    uint32_t text;          // labels
    uint32_t disabledText;  // labels of controls that take no input
    uint32_t focusRing;     // the dotted rectangle of the control with the keyboard focus
};

enum class PaletteKind : uint8_t { Light, Dark, HighContrast, HighContrastInverse };

// One table, indexed by PaletteKind. Text is at least 7:1 against the window and the button
// face in every row; in the high contrast rows disabled text is too.
inline constexpr std::array<Palette, 4> kPalettes{{
    // Light: the classic grey face on white.
    {0xFFFFFF, 0xD4D0C8, 0xFFFFFF, 0x808080, 0x000000, 0x000000, 0x808080, 0x000000},
    // Dark: light grey text on dark greys, as dark desktop themes draw.
    {0x242424, 0x3A3A3A, 0x5A5A5A, 0x141414, 0x000000, 0xF2F2F2, 0x8C8C8C, 0xF2F2F2},
    // High contrast: black on white, flat faces edged in black.
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x4D4D4D, 0x000000},
    // High contrast inverse: white on black.
    {0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xB3B3B3, 0xFFFFFF},
}};

inline const Palette& paletteOf(PaletteKind kind) { return kPalettes[static_cast<size_t>(kind)]; }
const char* nameOf(PaletteKind kind);

// The desktop's colour-scheme preference (org.freedesktop.appearance color-scheme, read over
// the desktop portal): 0 no preference, 1 prefer dark, 2 prefer light; other values are
// treated as no preference.
inline constexpr uint32_t kPreferDark = 1, kPreferLight = 2;

// The row for a desktop whose theme is `themeName` (XSETTINGS Net/ThemeName, empty when none is
// told) and whose portal said `colourScheme` (nullopt until it answers, or without a portal):
//   1. the theme "HighContrast" or "HighContrastInverse" (any case): that row, whatever else;
//   2. the portal's preference for dark or light;
//   3. a theme whose name ends in "-dark" (any case, e.g. "Adwaita-dark"): dark;
//   4. anything else (no theme, an unknown one, garbage): light.
PaletteKind choosePalette(std::string_view themeName, std::optional<uint32_t> colourScheme);

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two colours (1 to 21).
double relativeLuminance(uint32_t rgb);
double contrastRatio(uint32_t a, uint32_t b);

}  // namespace pm::x11
