// script.cpp - the resource script parser.
#include "script.h"

#include "accel.h"
#include "diagnostic.h"
#include "lexer.h"
#include "symbols.h"
#include "text.h"

#include "pm/icon.h"
#include "pm/pm.h"

#include <optional>
#include <utility>

namespace rc {
namespace {

// Parses a resource script into binary resources plus the list of files it read. readScript()
// loads the text and hands it to a ScriptParser, whose run() strips comments, starts the lexer and
// dispatches on statement keywords. Tokens pass through next(), which carries out directives as it
// meets them, so symbols_ grows while statements are being read. Finished resources go through
// add(), which refuses duplicates. A mistake throws through fail(), so no partial result is
// returned.
constexpr uint16_t kDefaultCodepage = 437;

constexpr std::pair<const char*, uint16_t> kAccelOptions[] = {
    {"CHAR", AF_CHAR},         {"VIRTUALKEY", AF_VIRTUALKEY}, {"SCANCODE", AF_SCANCODE}, {"SHIFT", AF_SHIFT},
    {"CONTROL", AF_CONTROL},   {"ALT", AF_ALT},               {"LONEKEY", AF_LONEKEY},   {"SYSCOMMAND", AF_SYSCOMMAND},
    {"HELP", AF_HELP},
};
// Exactly one of these bits is set in a finished entry; accelEntry() sees to that.
constexpr uint16_t kKeyTypes = AF_CHAR | AF_VIRTUALKEY | AF_SCANCODE;
// Two entries with these bits and key equal would fight over the same keystroke.
constexpr uint16_t kKeyIdentity = kKeyTypes | AF_SHIFT | AF_CONTROL | AF_ALT | AF_LONEKEY;

// A string token's text as it would be written in the script.
std::string stringText(const std::string& text) {
    std::string q = shown(text);
    q.front() = q.back() = '"';
    return q;
}

std::string describe(const Token& t) {
    switch (t.kind) {
    case Token::Kind::End: return "the end of the file";
    case Token::Kind::String: return "the string " + stringText(t.text);
    default: return shown(t.text);
    }
}

// Good for one run(): the result is moved out at the end, while symbols and seen resources stay
// behind. The FileReader is held by reference and has to outlive the parser.
class ScriptParser {
public:
    ScriptParser(const std::filesystem::path& script, const FileReader& read)
        : read_(read), dir_(script.parent_path()), file_(script.string()) {}

    ScriptResult run(std::string_view text) {
        result_.inputs.push_back(file_);
        // Kept in a member because the lexer holds a view of it; the string must not change while
        // tokens are being read. Line numbers still match the script, since stripping keeps
        // newlines.
        stripped_ = stripComments(text, file_);
        lexer_.emplace(stripped_, file_);
        for (;;) {
            const Token t = next();
            if (t.kind == Token::Kind::End)
                break;
            if (t.kind != Token::Kind::Word)
                fail(file_, t.line, "expected a statement, found " + describe(t));
            if (t.text == "ICON" || t.text == "POINTER")
                icon(t);
            else if (t.text == "ACCELTABLE")
                accelTable(t);
            else
                fail(file_, t.line, "unknown statement " + shown(t.text));
        }
        return std::move(result_);
    }

private:
    // The next token; directives are carried out on the way.
    Token next() {
        // A peeked token goes out first; directives in front of it were carried out when it was
        // peeked.
        if (peeked_)
            return std::exchange(peeked_, std::nullopt).value();
        for (;;) {
            Token t = lexer_->next();
            if (t.kind != Token::Kind::Directive)
                return t;
            directive(t);
        }
    }
    const Token& peek() {
        // May run directives, even an #include, to reach the next token. The reference lasts until
        // next() takes the token.
        if (!peeked_)
            peeked_ = next();
        return *peeked_;
    }

    void directive(const Token& t) {
        const Directive d = splitDirective(t.text);
        if (d.name == "include") {
            include(d.rest, t.line);
        } else if (d.name == "define") {
            // A function-like macro is an error in the script itself, whereas readHeaderDefines()
            // passes over it in a header.
            if (!applyDefine(d.rest, symbols_, file_, t.line))
                fail(file_, t.line, "function-like macros are not supported");
        } else {
            fail(file_, t.line, "unsupported directive " + shown("#" + d.name));
        }
    }

    void include(std::string_view rest, int line) {
        // An empty name would name the script's own folder, not a header.
        if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"' ||
            rest.substr(1, rest.size() - 2).find('"') != std::string_view::npos)
            fail(file_, line, "#include needs a \"file\" name, found " + shown(rest));
        const std::filesystem::path header = dir_ / std::string(rest.substr(1, rest.size() - 2));
        const std::optional<std::string> text = read_(header);
        if (!text)
            fail(file_, line, "cannot read " + shown(header.string()));
        result_.inputs.push_back(header);
        // Takes just the #define lines, so a header's own #include lines are not followed.
        readHeaderDefines(*text, header.string(), symbols_);
    }

    uint32_t number(const Token& t, const std::string& what) {
        if (t.kind == Token::Kind::Word) {
            // A leading digit commits to a number, so 12ab is reported as a bad number and not
            // looked up as an identifier.
            if (!t.text.empty() && t.text[0] >= '0' && t.text[0] <= '9') {
                if (auto n = parseNumber(t.text))
                    return *n;
                fail(file_, t.line, "bad number " + shown(t.text) + " for the " + what);
            }
            if (isIdentifier(t.text))
                return symbols_.resolve(t.text, file_, t.line);
        }
        fail(file_, t.line, "expected the " + what + " (a number or an identifier), found " + describe(t));
    }
    uint16_t number16(const Token& t, const std::string& what, uint32_t lowest) {
        const uint32_t n = number(t, what);
        // Checked at 32 bits before narrowing: 65537 would otherwise become 1. Callers pass 1 as
        // lowest for IDs and codepages, 0 for commands and keys.
        if (n < lowest || n > UINT16_MAX)
            fail(file_, t.line,
                 what + " " + std::to_string(n) + " is out of range (" + std::to_string(lowest) + " to 65535)");
        return static_cast<uint16_t>(n);
    }

    void add(const Token& keyword, uint32_t type, uint16_t id, std::vector<std::byte> data) {
        // An ID has to be unique within its type, not overall. ICON and POINTER both arrive as
        // RT_POINTER, so ICON 5 and POINTER 5 clash.
        for (const Seen& s : seen_)
            if (s.type == type && s.id == id)
                fail(file_, keyword.line,
                     "duplicate resource: " + keyword.text + " " + std::to_string(id) + " is already defined at line " +
                         std::to_string(s.line));
        seen_.push_back({type, id, keyword.line});
        result_.resources.push_back({type, id, std::move(data)});
    }

    void icon(const Token& keyword) {
        const uint16_t id = number16(next(), "resource ID", 1);
        const Token name = next();
        if (name.kind != Token::Kind::Word && name.kind != Token::Kind::String)
            fail(file_, name.line, keyword.text + " needs a file name, found " + describe(name));
        const std::filesystem::path path = dir_ / name.text;
        const std::optional<std::string> bytes = read_(path);
        if (!bytes)
            fail(file_, name.line, "cannot read icon file " + shown(path.string()));
        // A view into bytes, copied into the vector for add() below. The file's own bytes become
        // the resource; the decoded icon serves just to check them.
        const auto data = std::as_bytes(std::span(*bytes));
        if (const pm::IconReadResult decoded = pm::readIcon(data); !decoded)
            fail(file_, name.line, shown(path.string()) + " is not a valid icon: " + decoded.error);
        result_.inputs.push_back(path);
        add(keyword, RT_POINTER, id, {data.begin(), data.end()});
    }

    void accelTable(const Token& keyword) {
        const uint16_t id = number16(next(), "resource ID", 1);
        uint16_t codepage = kDefaultCodepage;
        // A word other than BEGIN has to be the codepage; with { or BEGIN next, the default stays.
        // Peeking leaves the opening token for the check below.
        if (peek().kind == Token::Kind::Word && peek().text != "BEGIN")
            codepage = number16(next(), "codepage", 1);
        const Token open = next();
        if (open.kind != Token::Kind::Open && !(open.kind == Token::Kind::Word && open.text == "BEGIN"))
            fail(file_, open.line, "expected BEGIN after ACCELTABLE " + std::to_string(id) + ", found " + describe(open));

        std::vector<ACCEL> entries;
        std::vector<int> lines;
        for (;;) {
            const Token first = next();
            if (first.kind == Token::Kind::Close || (first.kind == Token::Kind::Word && first.text == "END"))
                break;
            if (first.kind == Token::Kind::End)
                fail(file_, first.line, "END missing for the ACCELTABLE begun at line " + std::to_string(keyword.line));
            const ACCEL entry = accelEntry(first);
            // Command, SYSCOMMAND and HELP are left out of the comparison, so two CHAR entries for
            // "a" clash even when their commands differ. A difference in SHIFT is enough to keep
            // them apart.
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].key == entry.key && (entries[i].fs & kKeyIdentity) == (entry.fs & kKeyIdentity))
                    fail(file_, first.line, "duplicate accelerator: the same key as at line " + std::to_string(lines[i]));
            // Tested before adding, so the table holds at most 65535 entries.
            if (entries.size() == UINT16_MAX)
                fail(file_, first.line, "too many accelerators (at most 65535)");
            entries.push_back(entry);
            lines.push_back(first.line);
        }
        add(keyword, RT_ACCELTABLE, id, encodeAccelTable(codepage, entries));
    }

    // key, cmd [, option]...
    ACCEL accelEntry(const Token& key) {
        if (key.kind != Token::Kind::String && key.kind != Token::Kind::Word)
            fail(file_, key.line, "expected an accelerator key, found " + describe(key));
        expectComma("the key");
        ACCEL entry{};
        entry.cmd = number16(next(), "command", 0);
        // Entries have no terminator: the options end at the first token that is not a comma,
        // which stays peeked as the start of the next entry or the END.
        while (peek().kind == Token::Kind::Comma) {
            next();
            const Token option = next();
            entry.fs = static_cast<uint16_t>(entry.fs | accelOption(option));
        }

        // Each !! turns a masked bit into 0 or 1, so the sum counts key types: CHAR with SCANCODE
        // gives 2 and is refused.
        const int types = !!(entry.fs & AF_CHAR) + !!(entry.fs & AF_VIRTUALKEY) + !!(entry.fs & AF_SCANCODE);
        if (types > 1)
            fail(file_, key.line, "conflicting key types: give one of CHAR, VIRTUALKEY and SCANCODE");
        if (key.kind == Token::Kind::String) {
            if (entry.fs & (AF_VIRTUALKEY | AF_SCANCODE))
                fail(file_, key.line, "malformed key: a VIRTUALKEY or SCANCODE key is a name or a number, not a string");
            // A byte from 0x80 up fails either way: as a signed char it is below 0x20, as an
            // unsigned one above 0x7E.
            if (key.text.size() != 1 || key.text[0] < 0x20 || key.text[0] > 0x7E)
                fail(file_, key.line, "malformed key " + stringText(key.text) + ": a string key is one printable ASCII character");
            // CHAR is implied for a string: "c" with no type gives AF_CHAR and key 99.
            entry.fs |= AF_CHAR;
            entry.key = static_cast<uint16_t>(key.text[0]);
        } else {
            if (types == 0)
                fail(file_, key.line, "the key type is missing: add CHAR, VIRTUALKEY or SCANCODE");
            // Resolved after the options, so a missing or conflicting type is reported before an
            // undefined key name.
            entry.key = number16(key, "key", 0);
        }
        return entry;
    }

    uint16_t accelOption(const Token& option) {
        if (option.kind == Token::Kind::Word)
            for (const auto& [name, flag] : kAccelOptions)
                if (option.text == name)
                    return flag;
        fail(file_, option.line, "unknown accelerator option " + describe(option));
    }

    void expectComma(const std::string& after) {
        const Token t = next();
        if (t.kind != Token::Kind::Comma)
            fail(file_, t.line, "expected ',' after " + after + ", found " + describe(t));
    }

    // Kept beside the results because a Resource has no line to name in the duplicate message.
    struct Seen {
        uint32_t type;
        uint16_t id;
        int line;
    };

    const FileReader& read_;
    std::filesystem::path dir_;
    std::string file_;
    std::string stripped_;
    std::optional<Lexer> lexer_;
    std::optional<Token> peeked_;
    Symbols symbols_;
    std::vector<Seen> seen_;
    ScriptResult result_;
};

}  // namespace

ScriptResult readScript(const std::filesystem::path& script, const FileReader& read) {
    const std::optional<std::string> text = read(script);
    if (!text)
        fail(script.string(), 0, "cannot read the resource script");
    return ScriptParser(script, read).run(*text);
}

}  // namespace rc
