// mkicon - draws the utility's icon and writes it in the bitmap-array format;
// exports an icon's image as a PNG for the desktop entry.
//
//   mkicon OUTPUT.ico                   write the utility's icon
//   mkicon --png ICON.ico SIZE OUT.png  export the SIZE x SIZE image of ICON.ico
#include "artwork.h"
#include "png_export.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage() {
    std::fputs("usage: mkicon OUTPUT.ico\n       mkicon --png ICON.ico SIZE OUTPUT.png\n", stderr);
    return 2;
}

int writeIconFile(const char* path) {
    const std::vector<std::byte> icon = mkicon::vesk2Icon();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int exportPngFile(const char* iconPath, std::string_view sizeText, const char* pngPath) {
    int size = 0;
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (ec != std::errc{} || end != sizeText.data() + sizeText.size() || size <= 0)
        return usage();
    std::ifstream in(iconPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkicon: cannot read %s\n", iconPath);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string error = mkicon::exportPng(std::as_bytes(std::span(text)), size, pngPath);
    if (!error.empty()) {
        std::fprintf(stderr, "mkicon: %s: %s\n", iconPath, error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-')
        return writeIconFile(argv[1]);
    if (argc == 5 && std::string_view(argv[1]) == "--png")
        return exportPngFile(argv[2], argv[3], argv[4]);
    return usage();
}
