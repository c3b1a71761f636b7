// cairo_ptr.h - ownership of cairo objects.
#pragma once

#include <cairo.h>

#include <memory>

namespace pm::x11 {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
// A device (cairo's per-connection cache) must be finished before its connection closes.
struct CairoDeviceDeleter {
    void operator()(cairo_device_t* d) const noexcept {
        cairo_device_finish(d);
        cairo_device_destroy(d);
    }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, CairoContextDeleter>;
using DevicePtr = std::unique_ptr<cairo_device_t, CairoDeviceDeleter>;

}  // namespace pm::x11
