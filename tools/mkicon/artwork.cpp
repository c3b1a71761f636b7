// artwork.cpp - the fax-receiving motif, drawn with cairo without antialiasing.
//
// Without antialiasing every pixel gets exactly one palette colour (or stays
// clear), which the 16-colour and 1-bpp bitmaps need, and the output is the
// same from run to run. Coordinates are on a 32-unit grid and each edge is
// rounded to a whole pixel, so thin parts stay one pixel wide at 16 x 16 and
// nothing is smeared at 20 or 40.
#include "artwork.h"

#include "palette.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mkicon {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

class Canvas {
public:
    explicit Canvas(int size)
        : size_(size), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy),
          cr_(cairo_create(surface_.get()), cairo_destroy) {
        cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_NONE);
    }

    // A design coordinate (0..32) as a whole device pixel.
    double px(double v) const { return std::round(v * size_ / 32.0); }

    void colour(PaletteIndex index) {
        const Rgb c = kVgaPalette[index];
        cairo_set_source_rgb(cr_.get(), c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    // Fills [x0, x1) x [y0, y1), at least one pixel each way.
    void box(double x0, double y0, double x1, double y1, PaletteIndex index) {
        const double left = px(x0), top = px(y0);
        colour(index);
        cairo_rectangle(cr_.get(), left, top, std::max(1.0, px(x1) - left), std::max(1.0, px(y1) - top));
        cairo_fill(cr_.get());
    }
    // A box with a one-pixel black border.
    void framedBox(double x0, double y0, double x1, double y1, PaletteIndex fill) {
        box(x0, y0, x1, y1, kBlack);
        const double left = px(x0) + 1, top = px(y0) + 1, right = px(x1) - 1, bottom = px(y1) - 1;
        if (right > left && bottom > top) {
            colour(fill);
            cairo_rectangle(cr_.get(), left, top, right - left, bottom - top);
            cairo_fill(cr_.get());
        }
    }
    // A one-pixel horizontal line from x0 to x1 at y.
    void line(double x0, double x1, double y, PaletteIndex index) {
        colour(index);
        cairo_rectangle(cr_.get(), px(x0), px(y), std::max(1.0, px(x1) - px(x0)), 1);
        cairo_fill(cr_.get());
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, PaletteIndex index) {
        colour(index);
        cairo_move_to(cr_.get(), px(ax), px(ay));
        cairo_line_to(cr_.get(), px(bx), px(by));
        cairo_line_to(cr_.get(), px(cx), px(cy));
        cairo_close_path(cr_.get());
        cairo_fill(cr_.get());
    }

    IndexedImage indexed() {
        cairo_surface_flush(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        IndexedImage image{size_, size_, {}};
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                uint32_t p;
                std::memcpy(&p, data + y * stride + x * 4, 4);
                image.pixels.push_back(p >> 24 == 0 ? kClear : nearest(p));
            }
        }
        return image;
    }

private:
    // Drawn colours are exact palette entries; the nearest one is taken all the same.
    static int nearest(uint32_t argb) {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 16; ++i) {
            const Rgb c = kVgaPalette[size_t(i)];
            const long dr = long(argb >> 16 & 0xFF) - c.r, dg = long(argb >> 8 & 0xFF) - c.g, db = long(argb & 0xFF) - c.b;
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }

    int size_;
    Surface surface_;
    Context cr_;
};

}  // namespace

IndexedImage drawFaxReceiver(int size) {
    Canvas c(size);
    // The page coming out of the machine, with lines of text on it.
    c.framedBox(4, 3, 18, 17, kWhite);
    c.line(8, 14, 7, kDarkGrey);
    c.line(8, 12, 11, kDarkGrey);
    // The incoming arrow, pointing down at the machine.
    c.box(24, 1, 28, 9, kBlue);
    c.triangle(20, 9, 32, 9, 26, 15, kBlue);
    // The machine: body, display and keys.
    c.framedBox(1, 15, 31, 30, kLightGrey);
    c.framedBox(5, 18, 15, 24, kDarkCyan);
    for (double y : {18.0, 22.0})
        for (double x : {18.0, 22.0, 26.0})
            c.box(x, y, x + 2, y + 2, kDarkGrey);
    c.line(5, 27, 26.5, kDarkGrey);  // the paper slot at the front
    return c.indexed();
}

IndexedImage toMonochrome(const IndexedImage& image) {
    IndexedImage mono = image;
    for (int& p : mono.pixels) {
        if (p == kClear)
            continue;
        const Rgb c = kVgaPalette[size_t(p)];
        p = 299 * c.r + 587 * c.g + 114 * c.b > 128 * 1000 ? kWhite : kBlack;
    }
    return mono;
}

std::vector<IconEntry> vesk2IconEntries() {
    return {
        {drawFaxReceiver(32), true, 16, 16, 0, 0},
        {toMonochrome(drawFaxReceiver(32)), false, 16, 16, 0, 0},
        {toMonochrome(drawFaxReceiver(20)), false, 10, 10, 0, 0},
        {toMonochrome(drawFaxReceiver(16)), false, 8, 8, 0, 0},
        {drawFaxReceiver(40), true, 20, 20, 1024, 768},
    };
}

std::vector<std::byte> vesk2Icon() { return writeIcon(vesk2IconEntries()); }

}  // namespace mkicon
