// accel.cpp - accelerator tables as the layer loads them.
#include "accel.h"

#include <stdexcept>

namespace rc {

// Every field passes through one 16-bit writer, so the bytes don't depend on host byte order or
// struct padding; two entries give 4 + 2 * 6 = 16 bytes.
std::vector<std::byte> encodeAccelTable(uint16_t codepage, std::span<const ACCEL> entries) {
    // The count field is 16 bits wide: 65536 entries would be stored as 0.
    if (entries.size() > UINT16_MAX)
        throw std::length_error("an accelerator table holds at most 65535 entries");
    std::vector<std::byte> out;
    out.reserve(4 + entries.size() * 6);
    auto put = [&out](size_t v) {
        out.push_back(std::byte(v & 0xFF));
        out.push_back(std::byte(v >> 8 & 0xFF));
    };
    put(entries.size());
    put(codepage);
    for (const ACCEL& e : entries) {
        put(e.fs);
        put(e.key);
        put(e.cmd);
    }
    return out;
}

}  // namespace rc
