// palette.h - the fixed 16-colour palette of the icon's colour images.
#pragma once

#include <array>
#include <cstdint>

namespace mkicon {

struct Rgb {
    uint8_t r, g, b;
};

// The classic VGA palette. The index is what a 4-bpp colour bitmap stores.
inline constexpr std::array<Rgb, 16> kVgaPalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0x80},  // 1 dark blue
    {0x00, 0x80, 0x00},  // 2 dark green
    {0x00, 0x80, 0x80},  // 3 dark cyan
    {0x80, 0x00, 0x00},  // 4 dark red
    {0x80, 0x00, 0x80},  // 5 dark magenta
    {0x80, 0x80, 0x00},  // 6 olive
    {0xC0, 0xC0, 0xC0},  // 7 light grey
    {0x80, 0x80, 0x80},  // 8 dark grey
    {0x00, 0x00, 0xFF},  // 9 blue
    {0x00, 0xFF, 0x00},  // 10 green
    {0x00, 0xFF, 0xFF},  // 11 cyan
    {0xFF, 0x00, 0x00},  // 12 red
    {0xFF, 0x00, 0xFF},  // 13 magenta
    {0xFF, 0xFF, 0x00},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

enum PaletteIndex : uint8_t {
    kBlack = 0,
    kDarkCyan = 3,
    kLightGrey = 7,
    kDarkGrey = 8,
    kBlue = 9,
    kWhite = 15,
};

}  // namespace mkicon
