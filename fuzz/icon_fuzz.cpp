// Fuzz target: the icon reader on arbitrary bytes. It must answer with an
// error or with images whose pixels match their size, and never read out of
// bounds (the build adds AddressSanitizer and UndefinedBehaviorSanitizer).
#include "pm/icon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pm::IconReadResult result = pm::readIcon({reinterpret_cast<const std::byte*>(data), size});
    if (!result) {
        if (!result.icon.entries.empty())
            __builtin_trap();  // an error comes without images
        return 0;
    }
    if (result.icon.entries.empty())
        __builtin_trap();
    for (const auto& entry : result.icon.entries) {
        const pm::IconImage& im = entry.image;
        if (im.width <= 0 || im.height <= 0 || im.width > 256 || im.height > 256 ||
            im.argb.size() != size_t(im.width) * size_t(im.height))
            __builtin_trap();
    }
    return 0;
}
