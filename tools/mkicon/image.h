// image.h - an indexed image as the icon writer takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkicon {

inline constexpr int kClear = -1;  // a transparent pixel

// Palette indices (see palette.h) or kClear, rows top-down.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<int> pixels;

    int at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

}  // namespace mkicon
