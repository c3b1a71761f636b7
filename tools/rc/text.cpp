// text.cpp - comments, numbers and identifiers of C-like source text.
#include "text.h"

#include "diagnostic.h"

#include "pm/printable.h"

namespace rc {

// Does the low-level text work for the parsers: blanking out comments, reading numbers, checking
// names and quoting text for messages. stripComments() overwrites comments with spaces in a copy
// of the same length and leaves newlines alone, so line numbers taken from the result still fit
// the source. parseNumber() and isIdentifier() judge the whole string, so trailing characters make
// them refuse it.
std::string stripComments(std::string_view text, const std::string& file) {
    std::string out(text);
    int line = 1;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            // Skip the literal; an unterminated one is left for the parser to report.
            for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i)
                if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] != '\n')
                    ++i;
            if (i < out.size() && out[i] == '\n')
                ++line;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
            if (i < out.size())
                ++line;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const int start = line;
            out[i] = out[i + 1] = ' ';
            for (i += 2;; ++i) {
                if (i + 1 >= out.size())
                    fail(file, start, "unterminated comment");
                if (out[i] == '*' && out[i + 1] == '/') {
                    out[i] = out[i + 1] = ' ';
                    ++i;
                    break;
                }
                if (out[i] == '\n')
                    ++line;
                else
                    out[i] = ' ';
            }
        }
    }
    return out;
}

std::optional<uint32_t> parseNumber(std::string_view text) {
    unsigned base = 10;
    // A bare 0x is too short for the prefix and fails at the x. A leading zero means nothing: 010
    // is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // 64 bits leave room for one more step: value is at most UINT32_MAX before it, so value * 16 +
    // 15 cannot wrap and 4294967296 is caught.
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool isIdentifier(std::string_view text) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (text.empty() || !letter(text[0]))
        return false;
    for (char c : text)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

std::string shown(std::string_view text) {
    constexpr size_t kLongest = 40;
    std::string out = pm::quotedBytes(text.substr(0, kLongest));
    // The dots go in before the closing delimiter and show that the text was cut.
    if (text.size() > kLongest)
        out.insert(out.size() - 1, "...");
    return out;
}

std::string_view trim(std::string_view text) {
    // The result is a view into the caller's text; nothing but blanks gives an empty view.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace rc
