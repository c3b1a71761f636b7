// icon_writer.h - writing images in the bitmap-array icon format.
#pragma once

#include "image.h"

#include <cstddef>
#include <span>
#include <vector>

namespace mkicon {

struct IconEntry {
    IndexedImage image;  // colour: any palette index; monochrome: kBlack or kWhite
    bool color = false;  // a 16-colour image with its mask, or a mask alone
    int hotspotX = 0;
    int hotspotY = 0;
    int displayWidth = 0;  // 0 x 0: fit for any display
    int displayHeight = 0;
};

// The icon file holding `entries` in order: all headers first, chained by
// offNext, then each image's mask bits followed by its colour bits.
std::vector<std::byte> writeIcon(std::span<const IconEntry> entries);

}  // namespace mkicon
