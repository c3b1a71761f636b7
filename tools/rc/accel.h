// accel.h - the binary form of an accelerator table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rc {

struct AccelEntry {
    uint16_t fs = 0;  // AF_*
    uint16_t key = 0;
    uint16_t cmd = 0;
};

// The ACCELTABLE layout of pm/pm.h, little-endian: USHORT cAccel, USHORT
// codepage, then USHORT fs, key, cmd per entry. At most 65535 entries.
std::vector<std::byte> encodeAccelTable(uint16_t codepage, std::span<const AccelEntry> entries);

}  // namespace rc
