// The icon writer: the committed icon is what it writes now, what it writes
// decodes to what it drew, and the PNG it exports is the decoded image.
#include "test_files.h"

#include "mkicon/artwork.h"
#include "mkicon/palette.h"
#include "mkicon/png_export.h"

#include "pm/icon.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

TEST(Mkicon, WritesTheCommittedIconByteForByte) {
    const std::vector<std::byte> committed = readBytes(sourceFile("vesk2.ico"));
    const std::vector<std::byte> written = mkicon::vesk2Icon();
    ASSERT_EQ(written.size(), 3130u);
    EXPECT_TRUE(written == committed) << "vesk2.ico differs from what mkicon draws now: regenerate it with mkicon";
}

// Every pixel the writer is given comes back from the reader as that palette
// colour, or transparent, or black and white for the monochrome images.
TEST(Mkicon, WrittenImagesDecodeToWhatWasDrawn) {
    const std::vector<mkicon::IconEntry> entries = mkicon::vesk2IconEntries();
    const pm::IconReadResult read = pm::readIcon(mkicon::writeIcon(entries));
    ASSERT_TRUE(read) << read.error;
    ASSERT_EQ(read.icon.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const mkicon::IndexedImage& drawn = entries[i].image;
        const pm::IconImage& decoded = read.icon.entries[i].image;
        EXPECT_EQ(read.icon.entries[i].color, entries[i].color);
        ASSERT_EQ(decoded.width, drawn.width);
        ASSERT_EQ(decoded.height, drawn.height);
        int clear = 0;
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                const int index = drawn.at(x, y);
                uint32_t expected = 0;
                if (index != mkicon::kClear) {
                    const mkicon::Rgb c = mkicon::kVgaPalette[size_t(index)];
                    expected = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
                } else {
                    ++clear;
                }
                ASSERT_EQ(decoded.argb[size_t(y * drawn.width + x)], expected) << "at " << x << "," << y;
            }
        }
        // A motif on a clear background: neither empty nor a filled square.
        EXPECT_GT(clear, drawn.width * drawn.height / 10);
        EXPECT_LT(clear, drawn.width * drawn.height / 2);
    }
}

// The monochrome image of a size has the same outline as the colour one.
TEST(Mkicon, MonochromeImagesKeepTheDesign) {
    const mkicon::IndexedImage colour = mkicon::drawFaxReceiver(32);
    const mkicon::IndexedImage mono = mkicon::toMonochrome(colour);
    ASSERT_EQ(mono.pixels.size(), colour.pixels.size());
    for (size_t i = 0; i < mono.pixels.size(); ++i) {
        EXPECT_EQ(mono.pixels[i] == mkicon::kClear, colour.pixels[i] == mkicon::kClear);
        EXPECT_TRUE(mono.pixels[i] == mkicon::kClear || mono.pixels[i] == mkicon::kBlack ||
                    mono.pixels[i] == mkicon::kWhite);
    }
}

class PngExport : public testing::Test {
protected:
    std::filesystem::path png = std::filesystem::temp_directory_path() /
                                ("mkicon_test_" + std::to_string(getpid()) + ".png");
    void TearDown() override { std::filesystem::remove(png); }
};

TEST_F(PngExport, WritesTheDecodedColourImage) {
    const std::vector<std::byte> icon = readBytes(sourceFile("vesk2.ico"));
    ASSERT_EQ(mkicon::exportPng(icon, 32, png), "");

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(surface.get()), 32);
    ASSERT_EQ(cairo_image_surface_get_height(surface.get()), 32);

    const pm::IconReadResult read = pm::readIcon(icon);
    const pm::IconImage& colour = read.icon.entries[0].image;  // the 32 x 32 colour image, not the monochrome one
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint32_t p;
            std::memcpy(&p, data + y * stride + x * 4, 4);
            ASSERT_EQ(p, colour.argb[size_t(y * 32 + x)]) << "at " << x << "," << y;  // opaque or fully clear
        }
    }
}

TEST_F(PngExport, RefusesASizeTheIconLacks) {
    EXPECT_EQ(mkicon::exportPng(readBytes(sourceFile("vesk2.ico")), 24, png), "the icon has no 24x24 image");
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(PngExport, RefusesADamagedIcon) {
    std::vector<std::byte> icon = readBytes(sourceFile("vesk2.ico"));
    icon.resize(100);
    EXPECT_EQ(mkicon::exportPng(icon, 32, png).rfind("not a valid icon: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
