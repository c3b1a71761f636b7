// diagnostic.h - an error in a resource script or module definition.
#pragma once

#include <stdexcept>
#include <string>

namespace rc {

struct Diagnostic {
    std::string file;
    int line = 0;  // 0 when the error concerns the whole file
    std::string message;

    // "file:line: message", as compilers print it; "file: message" for line 0.
    std::string text() const { return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message; }
};

// Thrown by the parsers; compile() turns it into its result.
class Error : public std::runtime_error {
public:
    explicit Error(Diagnostic d) : std::runtime_error(d.text()), diagnostic(std::move(d)) {}
    Diagnostic diagnostic;
};

[[noreturn]] inline void fail(const std::string& file, int line, std::string message) {
    throw Error(Diagnostic{file, line, std::move(message)});
}

}  // namespace rc
