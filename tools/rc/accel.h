// accel.h - the binary form of an accelerator table.
#pragma once

#include "pm/pm.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rc {

// The ACCELTABLE layout of pm/pm.h, little-endian: USHORT cAccel, USHORT
// codepage, then USHORT fs, key, cmd per entry. At most 65535 entries.
std::vector<std::byte> encodeAccelTable(uint16_t codepage, std::span<const ACCEL> entries);

}  // namespace rc
