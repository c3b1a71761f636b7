// lexer.h - the tokens of a resource script.
#pragma once

#include <string>
#include <string_view>

namespace rc {

struct Token {
    enum class Kind {
        End,        // end of the script
        Word,       // a keyword, identifier, number or bare file name
        String,     // "text", escapes resolved
        Comma,
        Open,       // {
        Close,      // }
        Directive,  // a '#' line: text is what follows the '#'
    };
    Kind kind = Kind::End;
    std::string text;
    int line = 0;
};

// Splits a script (comments already removed) into tokens.
class Lexer {
public:
    Lexer(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}
    Token next();

private:
    Token string();

    std::string_view text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
    bool lineStart_ = true;  // only blanks so far on this line: a '#' starts a directive
};

}  // namespace rc
