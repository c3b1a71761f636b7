// mnemonic.cpp - reading the '~' marks of a label.
#include "pm/core/mnemonic.h"

#include <algorithm>
#include <cwctype>

namespace pm::core {
namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The code point of a whole UTF-8 sequence, or 0 when it is not one.
uint32_t decode(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return bytes.size() == 1 ? lead : 0;
    if (lead < 0xC2 || lead > 0xF4 || bytes.size() != sequenceLength(lead)) return 0;
    uint32_t cp = lead & (0x7F >> bytes.size());
    for (size_t i = 1; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (bytes.size() == 3 && cp < 0x800) || (bytes.size() == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return cp;
}

}  // namespace

Mnemonic parseMnemonic(std::string_view text) {
    Mnemonic m;
    m.shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '~') {
            m.shown += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '~') {
            m.shown += '~';  // "~~" shows one tilde
            ++i;
        } else if (i + 1 < text.size() && m.underlineStart == std::string::npos) {
            m.underlineStart = m.shown.size();
            m.underlineLength = std::min(sequenceLength(static_cast<unsigned char>(text[i + 1])), text.size() - i - 1);
        }
    }
    return m;
}

uint32_t foldCase(uint32_t codepoint) {
    // The C library's case mapping covers every script whose letters have cases (Latin,
    // Greek, Cyrillic, Armenian, ...) once the program runs in a UTF-8 locale; ASCII always.
    if (codepoint < 0x80) return (codepoint >= 'A' && codepoint <= 'Z') ? codepoint + ('a' - 'A') : codepoint;
    return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(codepoint)));
}

std::string mnemonicKeyName(std::string_view text) {
    const uint32_t cp = mnemonicLetter(text);
    std::string utf8;
    if (cp == 0) return utf8;
    if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return utf8;
}

uint32_t mnemonicLetter(std::string_view text) {
    const Mnemonic m = parseMnemonic(text);
    if (m.underlineStart == std::string::npos) return 0;
    return foldCase(decode(std::string_view(m.shown).substr(m.underlineStart, m.underlineLength)));
}

}  // namespace pm::core
