// The icon reader on the utility's icon file, and on damaged copies of it:
// every damage gives an error naming what is wrong, never a read out of bounds.
#include "test_files.h"

#include "pm/icon.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::vector<std::byte> committedIcon() { return readBytes(sourceFile("vesk2.ico")); }

uint32_t alpha(uint32_t argb) { return argb >> 24; }

void putU16(std::vector<std::byte>& data, size_t offset, uint32_t value) {
    data[offset] = std::byte(value & 0xFF);
    data[offset + 1] = std::byte(value >> 8 & 0xFF);
}
void putU32(std::vector<std::byte>& data, size_t offset, uint32_t value) {
    putU16(data, offset, value & 0xFFFF);
    putU16(data, offset + 2, value >> 16);
}
uint32_t getU32(const std::vector<std::byte>& data, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= std::to_integer<uint32_t>(data[offset + i]) << (8 * i);
    return v;
}

// Where the headers of the committed file lie: five entries, colour ones take
// 120 bytes of headers (array 14, mask 26 + 6, colour 26 + 48), monochrome 46.
constexpr size_t kEntry1 = 0, kEntry2 = 120, kEntry3 = 166, kEntry4 = 212, kEntry5 = 258;
constexpr size_t kMask1 = kEntry1 + 14;       // file header of entry 1's mask
constexpr size_t kColour1 = kMask1 + 26 + 6;  // file header of entry 1's colour bitmap
constexpr size_t kMaskInfo1 = kMask1 + 14;    // its info header
constexpr size_t kColourInfo1 = kColour1 + 14;

TEST(IconReader, DecodesTheUtilitysIcon) {
    const std::vector<std::byte> data = committedIcon();
    ASSERT_EQ(data.size(), 3130u);
    const pm::IconReadResult result = pm::readIcon(data);
    ASSERT_TRUE(result) << result.error;

    struct Expected {
        int size;
        bool color;
        int hotspot;
        int displayWidth, displayHeight;
    };
    const Expected expected[] = {
        {32, true, 16, 0, 0}, {32, false, 16, 0, 0}, {20, false, 10, 0, 0}, {16, false, 8, 0, 0}, {40, true, 20, 1024, 768},
    };
    ASSERT_EQ(result.icon.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const auto& e = result.icon.entries[i];
        const Expected& x = expected[i];
        EXPECT_EQ(e.image.width, x.size);
        EXPECT_EQ(e.image.height, x.size);
        EXPECT_EQ(e.color, x.color);
        EXPECT_EQ(e.hotspotX, x.hotspot);
        EXPECT_EQ(e.hotspotY, x.hotspot);
        EXPECT_EQ(e.displayWidth, x.displayWidth);
        EXPECT_EQ(e.displayHeight, x.displayHeight);
        ASSERT_EQ(e.image.argb.size(), size_t(x.size * x.size));

        // The background is clear, the machine in the lower middle opaque.
        EXPECT_EQ(alpha(e.image.argb.front()), 0u);
        EXPECT_EQ(alpha(e.image.argb[size_t((x.size * 3 / 4) * x.size + x.size / 2)]), 0xFFu);
        std::set<uint32_t> colours;
        for (uint32_t p : e.image.argb) {
            EXPECT_TRUE(alpha(p) == 0 || alpha(p) == 0xFF);
            if (alpha(p) == 0)
                EXPECT_EQ(p, 0u);
            else
                colours.insert(p);
        }
        if (x.color)
            EXPECT_GE(colours.size(), 4u);
        else
            EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000, 0xFFFFFFFF}));
    }
}

// Rows are stored bottom-up; the decoded image is top-down. The arrow stands
// at the top right of the design, the machine's body spans the bottom.
TEST(IconReader, TurnsRowsTopDown) {
    const pm::IconReadResult result = pm::readIcon(committedIcon());
    ASSERT_TRUE(result) << result.error;
    const pm::IconImage& im = result.icon.entries[0].image;  // 32 x 32
    auto at = [&](int x, int y) { return im.argb[size_t(y * im.width + x)]; };
    EXPECT_EQ(at(26, 1), 0xFF0000FFu);   // the blue arrow's shaft, near the top
    EXPECT_EQ(alpha(at(26, 31)), 0u);    // below the body: clear
    EXPECT_EQ(at(16, 29), 0xFF000000u);  // the body's black bottom edge
}

TEST(IconReader, ReadsALoneImageWithoutArrayHeader) {
    const std::vector<std::byte> full = committedIcon();
    // The first entry's bitmaps, moved to the start of the file.
    std::vector<std::byte> lone(full.begin() + 14, full.end());
    putU32(lone, kMask1 + 10 - 14, getU32(full, kMask1 + 10) - 14);
    putU32(lone, kColour1 + 10 - 14, getU32(full, kColour1 + 10) - 14);

    const pm::IconReadResult whole = pm::readIcon(full);
    const pm::IconReadResult result = pm::readIcon(lone);
    ASSERT_TRUE(result) << result.error;
    ASSERT_EQ(result.icon.entries.size(), 1u);
    EXPECT_TRUE(result.icon.entries[0].color);
    EXPECT_EQ(result.icon.entries[0].image.argb, whole.icon.entries[0].image.argb);
}

// A lone 2 x 2 colour icon whose colour bitmap has `bitCount` bits per pixel.
// Top row: colour value 1, then clear; bottom row: value 2, then an inverting
// pixel (AND 1, XOR 1). Palette entry i is red i, green 0x80, blue 255 - i; a
// 24-bit bitmap stores those colours directly.
std::vector<std::byte> tinyColourIcon(int bitCount) {
    std::vector<std::byte> out;
    auto u8 = [&out](uint32_t v) { out.push_back(std::byte(v & 0xFF)); };
    auto u16 = [&u8](uint32_t v) { u8(v), u8(v >> 8); };
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t colours = bitCount <= 8 ? 1u << bitCount : 0;
    const uint32_t maskBits = 14 + 12 + 6 + 14 + 12 + 3 * colours;
    const uint32_t colourBits = maskBits + 4 * 4;  // four mask rows of 4 bytes
    auto header = [&](uint32_t offBits, uint32_t cy, uint32_t bits) {
        u8('C'), u8('I'), u32(26), u16(1), u16(1), u32(offBits);
        u32(12), u16(2), u16(cy), u16(1), u16(bits);
    };
    header(maskBits, 4, 1);
    u8(0), u8(0), u8(0), u8(0xFF), u8(0xFF), u8(0xFF);
    header(colourBits, 2, uint32_t(bitCount));
    for (uint32_t i = 0; i < colours; ++i)
        u8(255 - i), u8(0x80), u8(i);  // blue, green, red
    // Mask rows, bottom-up: XOR bottom, XOR top, AND bottom, AND top.
    for (uint32_t row : {0x40u, 0x00u, 0x40u, 0x40u})
        u32(row);
    // Colour rows, bottom-up, padded to 4 bytes: (2, 0) then (1, 0).
    for (uint32_t value : {2u, 1u}) {
        if (bitCount == 24) {
            u8(255 - value), u8(0x80), u8(value), u8(0), u8(0), u8(0), u8(0), u8(0);
        } else {
            u32(value << (8 - bitCount));  // the first pixel in the top bits of the first byte
        }
    }
    return out;
}

class ColourDepth : public testing::TestWithParam<int> {};

TEST_P(ColourDepth, DecodesColourClearAndInvertedPixels) {
    const pm::IconReadResult result = pm::readIcon(tinyColourIcon(GetParam()));
    ASSERT_TRUE(result) << result.error;
    ASSERT_EQ(result.icon.entries.size(), 1u);
    const auto& argb = result.icon.entries[0].image.argb;
    const uint32_t colour1 = 0xFF018000u | (255 - 1), colour2 = 0xFF028000u | (255 - 2);
    EXPECT_EQ(argb, (std::vector<uint32_t>{colour1, 0x00000000, colour2, 0xFF000000}));
}

INSTANTIATE_TEST_SUITE_P(BitsPerPixel, ColourDepth, testing::Values(4, 8, 24));

TEST(IconReader, RejectsEveryTruncatedCopy) {
    const std::vector<std::byte> data = committedIcon();
    for (size_t length = 0; length < data.size(); ++length) {
        const pm::IconReadResult result = pm::readIcon(std::span(data).first(length));
        EXPECT_FALSE(result) << "a prefix of " << length << " bytes was accepted";
        EXPECT_TRUE(result.icon.entries.empty());
    }
}

struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
    int width;  // bytes written: 2 or 4
    const char* error;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedIcon : public testing::TestWithParam<Damage> {};

TEST_P(DamagedIcon, GivesAClearError) {
    const Damage& d = GetParam();
    std::vector<std::byte> data = committedIcon();
    if (d.width == 2)
        putU16(data, d.offset, d.value);
    else
        putU32(data, d.offset, d.value);
    const pm::IconReadResult result = pm::readIcon(data);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(d.error), std::string::npos) << "error: " << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedIcon,
    testing::Values(
        Damage{"not an icon", 0, 'X' | 'Y' << 8, 2, "not an icon file: it starts with 'XY'"},
        Damage{"unprintable tag", 0, 0x01 | 0xFF << 8, 2, "not an icon file: it starts with '\\x01\\xff'"},
        Damage{"array tag", kEntry2, 'B' | 'M' << 8, 2, "image 2: array header at offset 120 has type 'BM'"},
        Damage{"array size", kEntry1 + 2, 41, 4, "image 1: array header at offset 0 gives its size as 41, not 40"},
        Damage{"link to itself", kEntry2 + 6, kEntry2, 4, "image 3: the array links back to the entry at offset 120"},
        Damage{"link backwards", kEntry5 + 6, kEntry3, 4, "image 6: the array links back to the entry at offset 166"},
        Damage{"link past the end", kEntry4 + 6, 0xFFFFFFF0, 4, "image 5: array header at offset 4294967280"},
        Damage{"link into the middle", kEntry1 + 6, 3125, 4, "image 2: array header at offset 3125 (14 bytes) runs past"},
        Damage{"bitmap tag", kMask1, 'P' | 'T' << 8, 2, "bitmap header at offset 14 has type 'PT', not 'CI' or 'IC'"},
        Damage{"bitmap tags differ", kColour1, 'I' | 'C' << 8, 2, "is followed by a bitmap of type 'IC'"},
        Damage{"bitmap header size", kMask1 + 2, 40, 4, "gives its size as 40, not 26"},
        Damage{"long info header", kMaskInfo1, 40, 4, "is 40 bytes long; only the 12-byte form is supported"},
        Damage{"planes", kMaskInfo1 + 8, 3, 2, "has 3 planes, not 1"},
        Damage{"bit count", kColourInfo1 + 10, 3, 2, "has 3 bits per pixel"},
        Damage{"no mask", kEntry2 + 14 + 14 + 10, 24, 2, "has a mask of 24 bits per pixel, not 1"},
        Damage{"empty", kMaskInfo1 + 4, 0, 2, "gives an empty bitmap (0x64)"},
        Damage{"huge", kMaskInfo1 + 4, 0xFFFF, 2, "is 65535x32, larger than 256x256"},
        Damage{"odd mask", kMaskInfo1 + 6, 63, 2, "has a mask of odd height 63"},
        Damage{"colour size", kColourInfo1 + 4, 31, 2, "has a 31x32 colour bitmap for a 32x32 mask"},
        Damage{"mask bits far away", kMask1 + 10, 0xFFFFFF00, 4, "mask bitmap data at offset 4294967040"},
        Damage{"colour bits at the end", kColour1 + 10, 3120, 4, "colour bitmap data at offset 3120 (512 bytes) runs past"},
        Damage{"last bits cut", kEntry5 + 14 + 26 + 6 + 10, 3030, 4, "colour bitmap data at offset 3030 (800 bytes) runs past"},
        Damage{"mask wider than colour", kEntry5 + 14 + 14 + 4, 256, 2, "has a 40x40 colour bitmap for a 256x40 mask"}),
    [](const testing::TestParamInfo<Damage>& test) {
        std::string name = test.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Whatever byte of the headers is damaged, the result is an error or a sound image.
TEST(IconReader, SurvivesAnyDamagedHeaderByte) {
    const std::vector<std::byte> original = committedIcon();
    constexpr size_t kHeaders = 378;
    for (size_t offset = 0; offset < kHeaders; ++offset) {
        for (std::byte value : {std::byte{0x00}, std::byte{0x7F}, std::byte{0xFF}}) {
            std::vector<std::byte> data = original;
            data[offset] = value;
            const pm::IconReadResult result = pm::readIcon(data);
            if (!result)
                continue;
            EXPECT_FALSE(result.icon.entries.empty());
            for (const auto& e : result.icon.entries) {
                EXPECT_TRUE(e.image.width > 0 && e.image.width <= 256 && e.image.height > 0 && e.image.height <= 256);
                EXPECT_EQ(e.image.argb.size(), size_t(e.image.width) * size_t(e.image.height));
            }
        }
    }
}

}  // namespace
