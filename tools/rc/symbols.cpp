// symbols.cpp - #define tables and identifier lookup.
#include "symbols.h"

#include "diagnostic.h"
#include "text.h"

#include "pm/pm.h"

namespace rc {
namespace {

// Keeps a table of names with their replacement text and turns a name into a number on demand.
// define() stores values unevaluated and resolve() follows them at the point of use, so a name may
// be defined before the one it refers to. Script and header definitions both come in through
// applyDefine(), on top of the virtual-key names set by the constructor.
constexpr int kDeepestChain = 16;  // A -> B -> ... ; more is taken for a loop

// A value with any enclosing parentheses removed: "(256)" is 256.
std::string_view unparenthesize(std::string_view v) {
    v = trim(v);
    while (v.size() >= 2 && v.front() == '(' && v.back() == ')')
        v = trim(v.substr(1, v.size() - 2));
    return v;
}

}  // namespace

Symbols::Symbols() {
    static constexpr std::pair<const char*, unsigned> kVirtualKeys[] = {
        {"VK_BACKSPACE", VK_BACKSPACE}, {"VK_TAB", VK_TAB},     {"VK_NEWLINE", VK_NEWLINE}, {"VK_ESC", VK_ESC},
        {"VK_SPACE", VK_SPACE},         {"VK_ENTER", VK_ENTER}, {"VK_F1", VK_F1},
    };
    // Stored as decimal text, so a later #define of such a name passes only with the same digits.
    for (const auto& [name, value] : kVirtualKeys)
        definitions_[name] = {std::to_string(value), "pm/pm.h", 0};
}

void Symbols::define(const std::string& name, std::string_view value, const std::string& file, int line) {
    const std::string v(trim(value));
    // try_emplace keeps the first definition, so the message can name its place. Values are
    // compared as text: 16 after 16 is fine, 0x10 after 16 is an error.
    const auto [it, added] = definitions_.try_emplace(name, Definition{v, file, line});
    if (!added && it->second.value != v)
        fail(file, line,
             "'" + name + "' redefined (first defined at " + it->second.file + ":" +
                 std::to_string(it->second.line) + ")");
}

uint32_t Symbols::resolve(const std::string& name, const std::string& file, int line) const {
    std::string current = name;
    // One definition is followed per turn: with A as (B) and B as 0x10, the first turn moves on to
    // B and the second returns 16. A loop runs out after 16 turns.
    for (int depth = 0; depth < kDeepestChain; ++depth) {
        const auto it = definitions_.find(current);
        if (it == definitions_.end())
            fail(file, line, "undefined identifier '" + current + "'");
        const std::string_view v = unparenthesize(it->second.value);
        if (v.empty())
            fail(file, line, "'" + current + "' is defined without a value");
        if (auto number = parseNumber(v))
            return *number;
        // What is left is neither number nor name, such as 1+2 or 16L: expressions and suffixes
        // are not evaluated.
        if (!isIdentifier(v))
            fail(file, line, "'" + current + "' is defined as " + shown(it->second.value) + ", not a number");
        current = std::string(v);
    }
    fail(file, line, "'" + name + "' does not lead to a number (its definitions loop)");
}

Directive splitDirective(std::string_view afterHash) {
    afterHash = trim(afterHash);
    size_t end = 0;
    // A quote or '<' also ends the name, so include"a.h" splits without a blank.
    while (end < afterHash.size() && afterHash[end] != ' ' && afterHash[end] != '\t' && afterHash[end] != '"' &&
           afterHash[end] != '<')
        ++end;
    return {std::string(afterHash.substr(0, end)), std::string(trim(afterHash.substr(end)))};
}

bool applyDefine(std::string_view rest, Symbols& symbols, const std::string& file, int line) {
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '(')
        ++end;
    const std::string_view name = rest.substr(0, end);
    if (!isIdentifier(name))
        fail(file, line, "#define needs a name, found " + shown(name));
    // The parenthesis has to touch the name: F(x) is a macro, while F (1) defines F as (1).
    if (end < rest.size() && rest[end] == '(')
        return false;
    symbols.define(std::string(name), rest.substr(end), file, line);
    return true;
}

void readHeaderDefines(std::string_view text, const std::string& file, Symbols& symbols) {
    const std::string stripped = stripComments(text, file);
    std::string_view rest = stripped;
    for (int line = 1; !rest.empty(); ++line) {
        const size_t eol = rest.find('\n');
        const std::string_view content = trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        if (content.empty() || content.front() != '#')
            continue;
        const Directive d = splitDirective(content.substr(1));
        // The result is ignored, so function-like macros are skipped. Conditionals are not
        // evaluated: a #define inside one counts as well.
        if (d.name == "define")
            applyDefine(d.rest, symbols, file, line);
    }
}

}  // namespace rc
