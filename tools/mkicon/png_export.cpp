// png_export.cpp - an icon image through cairo's PNG writer.
//
// The image is taken from the icon file as the layer decodes it, so the PNG
// shows what the utility's windows show.
#include "png_export.h"

#include "pm/icon.h"

#include <cairo.h>

#include <cstring>
#include <memory>

namespace mkicon {

std::string exportPng(std::span<const std::byte> icon, int size, const std::filesystem::path& png) {
    const pm::IconReadResult read = pm::readIcon(icon);
    if (!read)
        return "not a valid icon: " + read.error;
    const pm::IconFile::Entry* chosen = nullptr;
    for (const auto& e : read.icon.entries)
        if (e.image.width == size && e.image.height == size && (!chosen || (e.color && !chosen->color)))
            chosen = &e;
    if (!chosen)
        return "the icon has no " + std::to_string(size) + "x" + std::to_string(size) + " image";

    const pm::IconImage& image = chosen->image;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return "cannot create an image surface";
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // cairo wants premultiplied alpha; the decoded image is straight.
            const uint32_t p = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
            const uint32_t a = p >> 24;
            auto channel = [a](uint32_t v) { return (v * a + 127) / 255; };
            const uint32_t premultiplied =
                a << 24 | channel(p >> 16 & 0xFF) << 16 | channel(p >> 8 & 0xFF) << 8 | channel(p & 0xFF);
            std::memcpy(data + y * stride + x * 4, &premultiplied, 4);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    if (cairo_status_t status = cairo_surface_write_to_png(surface.get(), png.c_str()); status != CAIRO_STATUS_SUCCESS)
        return "cannot write " + png.string() + ": " + cairo_status_to_string(status);
    return {};
}

}  // namespace mkicon
