// lexer.cpp - tokens of a resource script.
#include "lexer.h"

#include "diagnostic.h"
#include "text.h"

#include <algorithm>

namespace rc {
namespace {

// Cuts script text into tokens on demand, one per call of next(), with a single forward position
// and a line counter. Blanks and newlines are skipped, '#' lines come out whole, and string()
// handles quoted text. Bad strings throw through fail(); once the text is used up, further calls
// keep returning End.
bool endsWord(char c) { return isBlank(c) || c == '\n' || c == ',' || c == '"' || c == '{' || c == '}'; }

}  // namespace

Token Lexer::next() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            lineStart_ = true;
        } else if (isBlank(c)) {
            ++pos_;
        } else {
            break;
        }
    }
    if (pos_ == text_.size())
        return {Token::Kind::End, "", line_};

    // Read before it is cleared: the flag is set at the start of the text and after a newline, so
    // a '#' behind another token on its line begins an ordinary word.
    const bool atLineStart = lineStart_;
    lineStart_ = false;
    const char c = text_[pos_];
    if (c == '#' && atLineStart) {
        const size_t eol = std::min(text_.find('\n', pos_), text_.size());
        Token t{Token::Kind::Directive, std::string(text_.substr(pos_ + 1, eol - pos_ - 1)), line_};
        pos_ = eol;
        return t;
    }
    if (c == '"')
        return string();
    if (c == ',' || c == '{' || c == '}') {
        ++pos_;
        const auto kind = c == ',' ? Token::Kind::Comma : c == '{' ? Token::Kind::Open : Token::Kind::Close;
        return {kind, std::string(1, c), line_};
    }
    const size_t start = pos_;
    // The first character cannot end a word, as those cases were handled above, so at least one is
    // consumed. A quote ends the word: ab"c" gives a word, then a string.
    while (pos_ < text_.size() && !endsWord(text_[pos_]))
        ++pos_;
    return {Token::Kind::Word, std::string(text_.substr(start, pos_ - start)), line_};
}

Token Lexer::string() {
    Token t{Token::Kind::String, "", line_};
    for (++pos_;; ++pos_) {
        if (pos_ >= text_.size() || text_[pos_] == '\n')
            fail(file_, t.line, "unterminated string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return t;
        }
        if (c == '\\') {
            if (pos_ + 1 >= text_.size() || text_[pos_ + 1] == '\n')
                fail(file_, t.line, "unterminated string");
            const char e = text_[++pos_];
            if (e != '\\' && e != '"')
                fail(file_, t.line, "unknown escape " + shown(std::string{'\\', e}) + " in a string");
            t.text += e;
        } else {
            t.text += c;
        }
    }
}

}  // namespace rc
