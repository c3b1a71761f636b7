// icon.h - reading the bitmap-array icon format into ARGB images.
#pragma once

#include "pm/driver.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace pm {

struct IconFile {
    struct Entry {
        bool color = false;          // colour icon (CI) or monochrome (IC)
        int hotspotX = 0;
        int hotspotY = 0;
        int displayWidth = 0;        // 0 = any display
        int displayHeight = 0;
        IconImage image;             // ARGB, top-down; transparent where AND=1, XOR=0
    };
    std::vector<Entry> entries;      // in file order
};

struct IconReadResult {
    IconFile icon;
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
};

// Decodes an icon file. Every offset and size is checked against the data: a
// truncated or hostile file yields an error, never a read out of bounds.
IconReadResult readIcon(std::span<const std::byte> data);

}  // namespace pm
