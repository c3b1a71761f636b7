// test_files.h - reading the project's committed files in tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

// Finds committed files under VESK2_SOURCE_DIR and reads them whole, in binary mode so that no
// line ending is changed; a file that cannot be opened reads as empty, without an error.
inline std::filesystem::path sourceFile(const std::string& name) { return std::filesystem::path(VESK2_SOURCE_DIR) / name; }

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::byte> readBytes(const std::filesystem::path& path) {
    const std::string text = readText(path);
    const auto bytes = std::as_bytes(std::span(text));
    return {bytes.begin(), bytes.end()};
}
