// files.h - how the compiler reads its inputs.
//
// The compiler reads every file through a FileReader, so that tests and the
// fuzz target can serve files from memory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace rc {

// The whole file as bytes, or nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// Reads from the file system.
std::optional<std::string> readFromDisk(const std::filesystem::path& path);

}  // namespace rc
