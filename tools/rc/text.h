// text.h - small pieces of C-like source text shared by the parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rc {

// The text with each // and /* */ comment turned into spaces; line breaks are
// kept so line numbers stay right, and string literals are left alone. An
// unterminated /* */ comment is an error at the line where it starts.
std::string stripComments(std::string_view text, const std::string& file);

// A decimal or 0x-hexadecimal number of at most 32 bits; nullopt if the text is
// not one (or is too large).
std::optional<uint32_t> parseNumber(std::string_view text);

// A C identifier: a letter or underscore, then letters, digits, underscores.
bool isIdentifier(std::string_view text);

// Text for a message, with anything unprintable shown as \xNN and long text cut.
std::string shown(std::string_view text);

// Space within a line: blank, tab, carriage return, form feed, vertical tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The text without blanks at either end.
std::string_view trim(std::string_view text);

}  // namespace rc
