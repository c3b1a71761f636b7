// png_export.h - one image of an icon file as a PNG, for desktop entries.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace mkicon {

// Decodes `icon` and writes its size x size image (the colour one when there
// are several) to `png`. Returns an error message, empty on success.
std::string exportPng(std::span<const std::byte> icon, int size, const std::filesystem::path& png);

}  // namespace mkicon
