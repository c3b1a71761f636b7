/*
 * Decodes the bytes of an accelerator resource into ACCEL records, then finds the first record in
 * table order that fits a keystroke.
 */
#include "pm/core/accelerator.h"

#include "pm/driver.h"

namespace pm::core {
namespace {

USHORT readUshort(std::span<const std::byte> data, std::size_t offset) {
    return static_cast<USHORT>(std::to_integer<unsigned>(data[offset]) |
                               (std::to_integer<unsigned>(data[offset + 1]) << 8));
}

}  // namespace

std::optional<std::vector<ACCEL>> readAccelTable(std::span<const std::byte> data, std::string& error) {
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kRecord = 6;
    if (data.size() < kHeader) {
        error = "accelerator table shorter than its header";
        return std::nullopt;
    }
    const std::size_t count = readUshort(data, 0);
    // The count is at most 65535, so the product cannot overflow; a count of 2 needs 4 + 2 * 6 =
    // 16 bytes, and extra trailing bytes are accepted.
    if (data.size() < kHeader + count * kRecord) {
        error = "accelerator table holds fewer records than it counts";
        return std::nullopt;
    }
    std::vector<ACCEL> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeader + i * kRecord;
        table[i] = ACCEL{readUshort(data, at), readUshort(data, at + 2), readUshort(data, at + 4)};
    }
    return table;
}

// The result points into the caller's table, so it lasts only as long as that storage; null means
// no match.
const ACCEL* matchAccelerator(std::span<const ACCEL> table, uint32_t codepoint, ULONG virtualKey, ULONG modifiers) {
    const bool alt = modifiers & kAlt;
    const bool control = modifiers & kControl;
    const bool shift = modifiers & kShift;
    for (const ACCEL& accel : table) {
        if (bool(accel.fs & AF_ALT) != alt || bool(accel.fs & AF_CONTROL) != control) continue;
        if (accel.fs & AF_VIRTUALKEY) {
            // Shift must agree exactly here, and the zero test keeps a record with key 0 from
            // matching an absent virtual key.
            if (virtualKey != 0 && accel.key == virtualKey && bool(accel.fs & AF_SHIFT) == shift) return &accel;
        } else if (accel.fs & AF_CHAR) {
            // Shift held without AF_SHIFT still matches.
            if (codepoint != 0 && accel.key == codepoint && (!(accel.fs & AF_SHIFT) || shift)) return &accel;
        }
    }
    return nullptr;
}

}  // namespace pm::core
