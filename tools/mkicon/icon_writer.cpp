// icon_writer.cpp - the bitmap-array icon format, written byte by byte.
//
// Per image: array header "BA" (14 bytes), then the mask bitmap's file header
// (14) and 12-byte info header with its black/white table, then for a colour
// image the 4-bpp bitmap's headers and 16-colour table. The mask is 1 bpp and
// twice the image's height: XOR rows, then AND rows. Rows are bottom-up and
// padded to 4 bytes. A transparent pixel is AND 1, XOR 0; an opaque one AND 0,
// XOR 0 with its colour in the colour bitmap, or for a monochrome image XOR 0
// for black and 1 for white.
#include "icon_writer.h"

#include "palette.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mkicon {
namespace {

constexpr size_t kArrayHeaderSize = 14;
constexpr size_t kBitmapHeaderSize = 14 + 12;
constexpr size_t kMaskTableSize = 2 * 3;
constexpr size_t kColourTableSize = 16 * 3;

class ByteWriter {
public:
    void u8(unsigned v) { bytes_.push_back(std::byte(v & 0xFF)); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(size_t v) {
        u16(unsigned(v & 0xFFFF));
        u16(unsigned(v >> 16));
    }
    void tag(const char (&t)[3]) {
        u8(static_cast<unsigned char>(t[0]));
        u8(static_cast<unsigned char>(t[1]));
    }
    size_t size() const { return bytes_.size(); }
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

size_t rowBytes(int bitCount, int width) { return (size_t(bitCount) * size_t(width) + 31) / 32 * 4; }
size_t maskBytes(const IndexedImage& im) { return rowBytes(1, im.width) * size_t(im.height) * 2; }
size_t colourBytes(const IndexedImage& im) { return rowBytes(4, im.width) * size_t(im.height); }
size_t headerBytes(const IconEntry& e) {
    return kArrayHeaderSize + kBitmapHeaderSize + kMaskTableSize + (e.color ? kBitmapHeaderSize + kColourTableSize : 0);
}

void bitmapHeader(ByteWriter& out, const IconEntry& e, size_t offBits, int height, int bitCount) {
    out.tag(e.color ? "CI" : "IC");
    out.u32(kBitmapHeaderSize);
    out.u16(unsigned(e.hotspotX));
    out.u16(unsigned(e.hotspotY));
    out.u32(offBits);
    out.u32(12);  // the old info header
    out.u16(unsigned(e.image.width));
    out.u16(unsigned(height));
    out.u16(1);  // planes
    out.u16(unsigned(bitCount));
}

void colourTable(ByteWriter& out, std::span<const Rgb> colours) {
    for (const Rgb& c : colours) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
    }
}

// One 1-bpp plane, bottom-up, padded; `bit` says which pixels are set.
template <class Bit>
void plane(ByteWriter& out, const IndexedImage& im, Bit bit) {
    for (int y = im.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < im.width; x += 8) {
            unsigned byte = 0;
            for (int i = 0; i < 8 && x + i < im.width; ++i)
                byte |= (bit(im.at(x + i, y)) ? 0x80u : 0u) >> i;
            out.u8(byte);
        }
        while (out.size() - start < rowBytes(1, im.width))
            out.u8(0);
    }
}

void colourPlane(ByteWriter& out, const IndexedImage& im) {
    for (int y = im.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < im.width; x += 2) {
            auto index = [&](int xx) { return xx < im.width && im.at(xx, y) != kClear ? unsigned(im.at(xx, y)) : 0u; };
            out.u8(index(x) << 4 | index(x + 1));
        }
        while (out.size() - start < rowBytes(4, im.width))
            out.u8(0);
    }
}

void check(const IconEntry& e) {
    const IndexedImage& im = e.image;
    if (im.width <= 0 || im.height <= 0 || im.pixels.size() != size_t(im.width) * size_t(im.height))
        throw std::invalid_argument("image size does not match its pixels");
    for (int p : im.pixels) {
        const bool ok = e.color ? (p == kClear || (p >= 0 && p < 16)) : (p == kClear || p == kBlack || p == kWhite);
        if (!ok)
            throw std::invalid_argument("pixel value " + std::to_string(p) + " does not fit the image kind");
    }
}

}  // namespace

std::vector<std::byte> writeIcon(std::span<const IconEntry> entries) {
    size_t headers = 0;
    for (const IconEntry& e : entries) {
        check(e);
        headers += headerBytes(e);
    }

    ByteWriter out;
    size_t header = 0;    // where this entry's array header goes
    size_t bits = headers;  // where its pixel data goes
    for (size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const size_t next = i + 1 < entries.size() ? header + headerBytes(e) : 0;
        out.tag("BA");
        out.u32(kArrayHeaderSize + kBitmapHeaderSize);
        out.u32(next);
        out.u16(unsigned(e.displayWidth));
        out.u16(unsigned(e.displayHeight));

        bitmapHeader(out, e, bits, e.image.height * 2, 1);
        static constexpr Rgb kMaskColours[] = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
        colourTable(out, kMaskColours);
        if (e.color) {
            bitmapHeader(out, e, bits + maskBytes(e.image), e.image.height, 4);
            colourTable(out, kVgaPalette);
        }
        header += headerBytes(e);
        bits += maskBytes(e.image) + (e.color ? colourBytes(e.image) : 0);
    }

    for (const IconEntry& e : entries) {
        const bool color = e.color;
        plane(out, e.image, [color](int p) { return !color && p == kWhite; });  // XOR
        plane(out, e.image, [](int p) { return p == kClear; });                // AND
        if (color)
            colourPlane(out, e.image);
    }
    return out.take();
}

}  // namespace mkicon
