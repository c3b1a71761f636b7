// palette.cpp - choosing the palette's row, and the contrast arithmetic its tests check it by.
#include "pm/x11/palette.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pm::x11 {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, so a char goes
               // through unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
    // Without the size check the subtraction would wrap and substr would throw for a shorter text.
    return text.size() >= tail.size() && equalIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

double linear(uint32_t channel) {
    const double c = channel / 255.0;
    // Undoes the sRGB encoding: channel 10 (0.039) takes the straight part, 11 (0.043) the power
    // curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

const char* nameOf(PaletteKind kind) {
    switch (kind) {
    case PaletteKind::Light: return "light";
    case PaletteKind::Dark: return "dark";
    case PaletteKind::HighContrast: return "high contrast";
    case PaletteKind::HighContrastInverse: return "high contrast inverse";
    }
    return "light";
}

PaletteKind choosePalette(std::string_view themeName, std::optional<uint32_t> colourScheme) {
    // A person who asked for high contrast needs it more than any dark or light preference.
    if (equalIgnoringCase(themeName, "HighContrast")) return PaletteKind::HighContrast;
    if (equalIgnoringCase(themeName, "HighContrastInverse")) return PaletteKind::HighContrastInverse;
    // An empty optional equals neither constant, so no answer, 0 and unknown values fall through
    // to the theme's name.
    if (colourScheme == kPreferDark) return PaletteKind::Dark;
    if (colourScheme == kPreferLight) return PaletteKind::Light;
    if (endsWithIgnoringCase(themeName, "-dark")) return PaletteKind::Dark;
    return PaletteKind::Light;
}

double relativeLuminance(uint32_t rgb) {
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

double contrastRatio(uint32_t a, uint32_t b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The larger luminance goes on top, so argument order does not matter; white and black give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace pm::x11
