// Fuzz target: the desktop's settings as another program publishes them. The input is taken
// both as an _XSETTINGS_SETTINGS property and as the root's RESOURCE_MANAGER text. Neither
// reader may read out of bounds; what they give must be what the format allows: integer
// settings under names that lie inside the data, a resolution within the sane range, and a
// scale of 1 to 8 whatever they claim.
#include "pm/x11/desktop_scale.h"
#include "pm/x11/xsettings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    pm::x11::StringSettings strings;
    const auto settings = pm::x11::parseXSettings(bytes, &strings);
    if (settings) {
        size_t read = 0;
        for (const auto& [name, value] : *settings) read += name.size();
        for (const auto& [name, value] : strings) read += name.size() + value.size();
        if (read > size) fail();  // every name and string was read from the data
    } else if (!strings.empty()) {
        fail();  // refused data leaves no strings behind
    }
    const auto dpi = pm::x11::resourceDpi({reinterpret_cast<const char*>(data), size});
    if (dpi && !(*dpi >= 24.0 && *dpi <= 2000.0)) fail();
    const auto density = pm::x11::desktopDensity(settings, dpi);
    if (density.windowScale < 1 || density.windowScale > 8) fail();
    if (!(density.textDpi >= pm::x11::kLeastTextDpi && density.textDpi <= pm::x11::kMostTextDpi)) fail();
    return 0;
}
