// symbols.h - the identifiers a resource script may use: its #defines, those
// of the headers it includes, and the layer's virtual-key names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace rc {

class Symbols {
public:
    // Starts with the VK_ names of pm/pm.h.
    Symbols();

    // Records `#define name value`; the value may be empty or any text. Defining
    // a name again with another value is an error at file:line.
    void define(const std::string& name, std::string_view value, const std::string& file, int line);

    // The number an identifier stands for, following definitions that name
    // other identifiers. An undefined identifier, or one that is not a number,
    // is an error at file:line (where it is used).
    uint32_t resolve(const std::string& name, const std::string& file, int line) const;

private:
    struct Definition {
        std::string value;
        std::string file;
        int line = 0;
    };
    std::map<std::string, Definition, std::less<>> definitions_;
};

// A directive line split after its '#': "define X 1" gives {"define", "X 1"}.
struct Directive {
    std::string name;
    std::string rest;
};
Directive splitDirective(std::string_view afterHash);

// Applies a "#define" directive's text (NAME value); false if it is a
// function-like macro, which the compiler has no use for.
bool applyDefine(std::string_view rest, Symbols& symbols, const std::string& file, int line);

// Takes the #define lines of a header into `symbols`. Comments are allowed;
// other directives (include guards, includes) and C declarations are skipped.
void readHeaderDefines(std::string_view text, const std::string& file, Symbols& symbols);

}  // namespace rc
