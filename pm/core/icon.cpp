// icon.cpp - decoding the bitmap-array icon format into ARGB images.
//
// An icon resource is outside input: a damaged or hostile file must give an
// error, never a read out of bounds. So nothing is read before the range it
// lies in has been checked against the data, sizes are capped before any
// buffer is allocated, and the chain of array entries is guarded against loops.
//
// The layout: a chain of array headers ("BA"), each followed by the headers of
// its bitmaps; a colour icon ("CI") has a double-height 1-bpp mask bitmap
// (XOR rows, then AND rows) and a colour bitmap, a monochrome icon ("IC") only
// the mask. A lone "CI" or "IC" entry without an array header is read as a
// one-image icon. Rows are stored bottom-up and padded to 4 bytes.
#include "pm/icon.h"
#include "pm/printable.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pm {
namespace {

constexpr int kMaxDimension = 256;  // no icon is larger; caps what a hostile header can make us allocate
constexpr size_t kMaxEntries = 64;  // likewise for the number of images
constexpr size_t kArrayHeaderSize = 14;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 12;  // the old info header: the only form read here
constexpr uint32_t kArrayCbSize = kArrayHeaderSize + kFileHeaderSize + kInfoHeaderSize;
constexpr uint32_t kFileCbSize = kFileHeaderSize + kInfoHeaderSize;

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// AND 1, XOR 1 inverts the screen behind the icon. An ARGB image has no
// screen behind it, so such pixels are drawn opaque black: the shape they
// outline stays visible, as it would be on the usual light background.
constexpr uint32_t kInverted = kBlack;

// Thrown inside the reader, caught in readIcon and turned into its error.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failure{std::move(message)}; }

std::string offsetText(size_t offset) { return "offset " + std::to_string(offset); }

// The file's bytes, read only through range-checked accessors.
class Bytes {
public:
    explicit Bytes(std::span<const std::byte> data) : data_(data) {}

    size_t size() const { return data_.size(); }

    void require(size_t offset, size_t count, std::string_view what) const {
        if (offset > data_.size() || count > data_.size() - offset)
            fail(std::string(what) + " at " + offsetText(offset) + " (" + std::to_string(count) +
                 " bytes) runs past the end of the file (" + std::to_string(data_.size()) + " bytes)");
    }
    uint8_t u8(size_t offset) const { return std::to_integer<uint8_t>(data_[offset]); }
    uint16_t u16(size_t offset) const { return static_cast<uint16_t>(u8(offset) | u8(offset + 1) << 8); }
    uint32_t u32(size_t offset) const { return uint32_t{u16(offset)} | uint32_t{u16(offset + 2)} << 16; }
    std::string tag(size_t offset) const { return {static_cast<char>(u8(offset)), static_cast<char>(u8(offset + 1))}; }

private:
    std::span<const std::byte> data_;
};

// One file header with its info header and colour table.
struct BitmapHeader {
    std::string type;
    int hotspotX = 0;
    int hotspotY = 0;
    size_t offBits = 0;
    int cx = 0;
    int cy = 0;
    int bitCount = 0;
    std::vector<uint32_t> palette;  // opaque ARGB
    size_t end = 0;                 // just past the colour table
};

BitmapHeader readBitmapHeader(const Bytes& bytes, size_t offset) {
    bytes.require(offset, kFileHeaderSize + kInfoHeaderSize, "bitmap header");
    BitmapHeader h;
    h.type = bytes.tag(offset);
    if (h.type != "CI" && h.type != "IC")
        fail("bitmap header at " + offsetText(offset) + " has type " + quotedBytes(h.type) + ", not 'CI' or 'IC'");
    if (uint32_t cbSize = bytes.u32(offset + 2); cbSize != kFileCbSize)
        fail("bitmap header at " + offsetText(offset) + " gives its size as " + std::to_string(cbSize) + ", not " +
             std::to_string(kFileCbSize));
    h.hotspotX = bytes.u16(offset + 6);
    h.hotspotY = bytes.u16(offset + 8);
    h.offBits = bytes.u32(offset + 10);

    const size_t info = offset + kFileHeaderSize;
    if (uint32_t cbFix = bytes.u32(info); cbFix != kInfoHeaderSize)
        fail("info header at " + offsetText(info) + " is " + std::to_string(cbFix) +
             " bytes long; only the 12-byte form is supported");
    h.cx = bytes.u16(info + 4);
    h.cy = bytes.u16(info + 6);
    if (uint16_t planes = bytes.u16(info + 8); planes != 1)
        fail("info header at " + offsetText(info) + " has " + std::to_string(planes) + " planes, not 1");
    h.bitCount = bytes.u16(info + 10);
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
        fail("info header at " + offsetText(info) + " has " + std::to_string(h.bitCount) +
             " bits per pixel; 1, 4, 8 and 24 are supported");
    if (h.cx == 0 || h.cy == 0)
        fail("info header at " + offsetText(info) + " gives an empty bitmap (" + std::to_string(h.cx) + "x" +
             std::to_string(h.cy) + ")");

    const size_t table = info + kInfoHeaderSize;
    const size_t colours = h.bitCount <= 8 ? size_t{1} << h.bitCount : 0;
    bytes.require(table, colours * 3, "colour table");
    for (size_t i = 0; i < colours; ++i) {
        const size_t at = table + i * 3;  // blue, green, red
        h.palette.push_back(kBlack | uint32_t{bytes.u8(at + 2)} << 16 | uint32_t{bytes.u8(at + 1)} << 8 |
                            bytes.u8(at));
    }
    h.end = table + colours * 3;
    return h;
}

// The pixel data of one bitmap, checked to lie inside the file.
class Raster {
public:
    Raster(const Bytes& bytes, const BitmapHeader& h, std::string_view what)
        : bytes_(bytes), offBits_(h.offBits), bitCount_(h.bitCount),
          rowBytes_((size_t(h.bitCount) * size_t(h.cx) + 31) / 32 * 4) {
        bytes.require(offBits_, rowBytes_ * size_t(h.cy), what);
    }
    // The value of pixel x in stored row `row` (rows counted from the bottom).
    uint32_t sample(int x, int row) const {
        const size_t start = offBits_ + size_t(row) * rowBytes_;
        switch (bitCount_) {
        case 1: return bytes_.u8(start + size_t(x) / 8) >> (7 - x % 8) & 1u;
        case 4: return bytes_.u8(start + size_t(x) / 2) >> (x % 2 ? 0 : 4) & 0xFu;
        case 8: return bytes_.u8(start + size_t(x));
        default: {  // 24: blue, green, red
            const size_t at = start + size_t(x) * 3;
            return kBlack | uint32_t{bytes_.u8(at + 2)} << 16 | uint32_t{bytes_.u8(at + 1)} << 8 | bytes_.u8(at);
        }
        }
    }
    uint32_t colour(const BitmapHeader& h, int x, int row) const {
        const uint32_t v = sample(x, row);
        return h.bitCount == 24 ? v : h.palette[v];  // the table has 2^bitCount entries: v is always inside
    }

private:
    const Bytes& bytes_;
    size_t offBits_;
    int bitCount_;
    size_t rowBytes_;
};

// Decodes the bitmaps whose headers start at `offset` into one entry.
IconFile::Entry readImage(const Bytes& bytes, size_t offset) {
    const BitmapHeader first = readBitmapHeader(bytes, offset);
    BitmapHeader mask = first;
    std::optional<BitmapHeader> colour;
    if (first.type == "CI") {
        BitmapHeader second = readBitmapHeader(bytes, first.end);
        if (second.type != "CI")
            fail("colour icon at " + offsetText(offset) + " is followed by a bitmap of type " +
                 quotedBytes(second.type));
        // The mask is the 1-bpp bitmap, whichever comes first.
        if (first.bitCount != 1 && second.bitCount == 1)
            std::swap(mask, second);
        colour = std::move(second);
    }
    if (mask.bitCount != 1)
        fail("icon at " + offsetText(offset) + " has a mask of " + std::to_string(mask.bitCount) +
             " bits per pixel, not 1");
    if (mask.cy % 2 != 0)
        fail("icon at " + offsetText(offset) + " has a mask of odd height " + std::to_string(mask.cy) +
             " (it holds the XOR and AND rows)");
    const int width = mask.cx;
    const int height = mask.cy / 2;
    if (width > kMaxDimension || height > kMaxDimension)
        fail("icon at " + offsetText(offset) + " is " + std::to_string(width) + "x" + std::to_string(height) +
             ", larger than " + std::to_string(kMaxDimension) + "x" + std::to_string(kMaxDimension));
    if (colour && (colour->cx != width || colour->cy != height))
        fail("icon at " + offsetText(offset) + " has a " + std::to_string(colour->cx) + "x" +
             std::to_string(colour->cy) + " colour bitmap for a " + std::to_string(width) + "x" +
             std::to_string(height) + " mask");

    const Raster maskBits(bytes, mask, "mask bitmap data");
    std::optional<Raster> colourBits;
    if (colour)
        colourBits.emplace(bytes, *colour, "colour bitmap data");

    IconFile::Entry entry;
    entry.color = colour.has_value();
    entry.hotspotX = first.hotspotX;
    entry.hotspotY = first.hotspotY;
    entry.image.width = width;
    entry.image.height = height;
    entry.image.argb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;  // stored bottom-up
        for (int x = 0; x < width; ++x) {
            const bool xorBit = maskBits.sample(x, row) != 0;
            const bool andBit = maskBits.sample(x, height + row) != 0;
            uint32_t pixel;
            if (andBit)
                pixel = xorBit ? kInverted : kTransparent;
            else if (colourBits)
                pixel = colourBits->colour(*colour, x, row);  // XOR is not used where AND is 0
            else
                pixel = xorBit ? kWhite : kBlack;
            entry.image.argb[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    }
    return entry;
}

IconFile readArray(const Bytes& bytes) {
    IconFile icon;
    std::vector<size_t> visited;
    size_t offset = 0;
    do {
        const std::string where = "image " + std::to_string(icon.entries.size() + 1);
        if (icon.entries.size() == kMaxEntries)
            fail("more than " + std::to_string(kMaxEntries) + " images");
        if (std::find(visited.begin(), visited.end(), offset) != visited.end())
            fail(where + ": the array links back to the entry at " + offsetText(offset));
        visited.push_back(offset);

        bytes.require(offset, kArrayHeaderSize, where + ": array header");
        if (std::string type = bytes.tag(offset); type != "BA")
            fail(where + ": array header at " + offsetText(offset) + " has type " + quotedBytes(type) +
                 ", not 'BA'");
        if (uint32_t cbSize = bytes.u32(offset + 2); cbSize != kArrayCbSize)
            fail(where + ": array header at " + offsetText(offset) + " gives its size as " +
                 std::to_string(cbSize) + ", not " + std::to_string(kArrayCbSize));
        const size_t next = bytes.u32(offset + 6);
        IconFile::Entry entry;
        try {
            entry = readImage(bytes, offset + kArrayHeaderSize);
        } catch (Failure& f) {
            fail(where + ": " + f.message);
        }
        entry.displayWidth = bytes.u16(offset + 10);
        entry.displayHeight = bytes.u16(offset + 12);
        icon.entries.push_back(std::move(entry));
        offset = next;
    } while (offset != 0);
    return icon;
}

}  // namespace

IconReadResult readIcon(std::span<const std::byte> data) {
    IconReadResult result;
    try {
        const Bytes bytes(data);
        if (bytes.size() < 2)
            fail("file of " + std::to_string(bytes.size()) + " bytes is too short to be an icon");
        const std::string type = bytes.tag(0);
        if (type == "BA") {
            result.icon = readArray(bytes);
        } else if (type == "CI" || type == "IC") {
            result.icon.entries.push_back(readImage(bytes, 0));
        } else {
            fail("not an icon file: it starts with " + quotedBytes(type) + ", not 'BA', 'CI' or 'IC'");
        }
    } catch (Failure& f) {
        result.icon = {};
        result.error = std::move(f.message);
    }
    return result;
}

}  // namespace pm
