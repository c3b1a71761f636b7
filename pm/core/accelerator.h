// accelerator.h - accelerator tables: reading the binary layout and matching keys.
#pragma once

#include "pm/pm.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pm::core {

// Reads an ACCELTABLE resource (little-endian: cAccel, codepage, then cAccel records of
// fs, key, cmd). nullopt, with the reason in `error`, when the data is too short for it.
std::optional<std::vector<ACCEL>> readAccelTable(std::span<const std::byte> data, std::string& error);

// The first entry that a key press matches. A character entry matches the character the
// keyboard produced, so Shift is part of the character unless the entry asks for AF_SHIFT;
// Alt and Control must be held exactly as the entry says.
const ACCEL* matchAccelerator(std::span<const ACCEL> table, uint32_t codepoint, ULONG virtualKey, ULONG modifiers);

}  // namespace pm::core
