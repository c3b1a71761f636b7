// window_image.cpp - sending a window's image to the server as its background.
#include "pm/x11/window_image.h"

#include <algorithm>
#include <bit>

namespace pm::x11 {

// Turns a cairo image in memory into a window's background by way of a temporary pixmap. The depth
// check comes first: a value from it means that the server's pixels are laid out as cairo's are,
// so the upload can send rows as they lie in memory, without converting them. Neither function
// reads a reply from the server.
std::optional<uint8_t> directImageDepth(const xcb_setup_t* setup, const xcb_visualtype_t& visual, uint8_t depth) {
    const bool rgb = visual.red_mask == 0xFF0000 && visual.green_mask == 0x00FF00 && visual.blue_mask == 0x0000FF;
    constexpr uint8_t kHostOrder =
        std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (!rgb || (depth != 24 && depth != 32) || setup->image_byte_order != kHostOrder) return std::nullopt;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
        if (format.data->depth != depth) continue;
        // The first format listed for the depth settles it: depth 24 packed at 24 bits a pixel
        // gives nullopt, since cairo's rows take 4 bytes a pixel.
        if (format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32) return depth;
        return std::nullopt;
    }
    return std::nullopt;
}

void setBackgroundImage(xcb_connection_t* c, xcb_window_t window, uint8_t depth, cairo_surface_t* image) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Padding beyond width * 4 would be sent as pixels and shear the picture.
    if (width <= 0 || height <= 0 || stride != width * 4) return;
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    if (!pixels) return;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, window, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands that each fit in one request; the longest request is known from the set-up, or
    // from BIG-REQUESTS switched on while connecting.
    constexpr uint32_t kHeader = 24;
    // The length counts 4-byte units. With 65535 units (262140 bytes) and a stride of 4000, a band
    // holds 262116 / 4000 = 65 rows, so 100 rows go as 65 and 35.
    const uint32_t longest = xcb_get_maximum_request_length(c) * 4u;
    const int rowsPerBand = std::max(1, static_cast<int>((longest - kHeader) / static_cast<uint32_t>(stride)));
    for (int row = 0; row < height; row += rowsPerBand) {
        const int rows = std::min(rowsPerBand, height - row);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(row), 0, depth,
                      static_cast<uint32_t>(rows * stride), pixels + static_cast<size_t>(row) * stride);
    }
    xcb_free_gc(c, gc);
    const uint32_t background[] = {pixmap};
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, background);
    xcb_free_pixmap(c, pixmap);
    // A new background leaves the pixels on screen alone until this clear; width and height 0
    // reach to the window's edges.
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
}

}  // namespace pm::x11
