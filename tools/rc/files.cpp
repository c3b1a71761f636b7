// files.cpp - reading inputs from the file system.
#include "files.h"

#include <fstream>
#include <iterator>

namespace rc {

// Loads a whole regular file as raw bytes; a directory, a missing file, a failed open and a read
// error all give the same nullopt.
std::optional<std::string> readFromDisk(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        return std::nullopt;
    return text;
}

}  // namespace rc
