// printable.h - outside bytes shown safely in a message.
#pragma once

#include <string>
#include <string_view>

namespace pm {

// The bytes in single quotes, anything outside printable ASCII as \xNN, so a
// message about a damaged file or a hostile name never prints raw control bytes.
inline std::string quotedBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out + "'";
}

}  // namespace pm
