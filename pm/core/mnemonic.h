// mnemonic.h - the one reading of a control's label: '~' marks the letter that Alt with that
// letter presses (the mnemonic), "~~" is a tilde shown as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::core {

// A label as shown: the marks dropped, and the byte range of the letter to underline.
struct Mnemonic {
    std::string shown;
    size_t underlineStart = std::string::npos;  // npos: nothing underlined
    size_t underlineLength = 0;                 // the bytes of one UTF-8 character
};

// Only the first single '~' marks a letter; a '~' at the end marks nothing and is dropped.
Mnemonic parseMnemonic(std::string_view text);

// The marked letter as a Unicode code point, lower case where the letter has cases (so that
// Alt with the letter matches with or without Shift); 0 when none is marked or its bytes are
// not UTF-8.
uint32_t mnemonicLetter(std::string_view text);

// mnemonicLetter written in UTF-8 ("c", "о"), as key bindings are named; empty when none.
std::string mnemonicKeyName(std::string_view text);

// The code point of a key's character made lower case, for comparing with mnemonicLetter.
uint32_t foldCase(uint32_t codepoint);

}  // namespace pm::core
