// moddef.cpp - the module definition parser.
#include "moddef.h"

#include "diagnostic.h"
#include "text.h"

#include <set>
#include <vector>

namespace rc {
namespace {

// Parses a module definition line by line into a ModuleDefinition. splitLine() cuts a line into
// words and keeps whether each was quoted; readModuleDefinition() takes the first word as the
// statement and checks the rest against what that statement allows. Between lines it carries the
// set of statements seen and whether the last one was EXPORTS. The first mistake throws through
// fail() with its line number.
struct Word {
    std::string text;
    bool quoted = false;
};

// The words of one line, up to a ';' outside quotes; quoted text is one word.
std::vector<Word> splitLine(std::string_view line, const std::string& file, int lineNo) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';')
            break;
        if (isBlank(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            // No escapes: the text runs to the next quote of the same kind, so the other kind may
            // stand inside, as in "it's". A ';' in between is plain text.
            const size_t close = line.find(c, i + 1);
            if (close == std::string_view::npos)
                fail(file, lineNo, "unterminated string");
            words.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
            i = close + 1;
        } else {
            const size_t start = i;
            // A quote ends a bare word even without a blank: ab'c' gives the bare word ab and the
            // quoted word c.
            while (i < line.size() && !isBlank(line[i]) && line[i] != ';' && line[i] != '\'' && line[i] != '"')
                ++i;
            words.push_back({std::string(line.substr(start, i - start)), false});
        }
    }
    return words;
}

bool isModuleName(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

}  // namespace

ModuleDefinition readModuleDefinition(std::string_view text, const std::string& file) {
    ModuleDefinition def;
    std::set<std::string> given;
    bool inExports = false;
    int line = 0;
    while (!text.empty() || line == 0) {
        ++line;
        const size_t eol = text.find('\n');
        const std::string_view content = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);

        const std::vector<Word> words = splitLine(content, file, line);
        if (words.empty())
            continue;
        const Word& keyword = words[0];
        const bool isKeyword = !keyword.quoted && (keyword.text == "NAME" || keyword.text == "DESCRIPTION" ||
                                                   keyword.text == "STACKSIZE" || keyword.text == "EXPORTS");
        if (!isKeyword) {
            if (inExports)
                fail(file, line, "exported entry " + shown(keyword.text) + ": programs of the layer export no entry points");
            fail(file, line, "unknown statement " + shown(keyword.text));
        }
        if (!given.insert(keyword.text).second)
            fail(file, line, keyword.text + " is given twice");
        // Another statement closes the export list, so a stray word after it is reported as an
        // unknown statement again.
        inExports = keyword.text == "EXPORTS";

        if (keyword.text == "NAME") {
            if (words.size() < 2 || words[1].quoted || !isModuleName(words[1].text))
                fail(file, line, "NAME needs a module name of letters, digits and underscores");
            def.name = words[1].text;
            if (words.size() > 3)
                fail(file, line, "unexpected " + shown(words[3].text) + " after NAME");
            if (words.size() == 3) {
                const std::string& type = words[2].text;
                if (words[2].quoted || (type != "WINDOWAPI" && type != "WINDOWCOMPAT" && type != "NOTWINDOWCOMPAT"))
                    fail(file, line, "unknown application type " + shown(type));
                // The other two types are accepted and leave the flag false.
                def.windowApi = type == "WINDOWAPI";
            }
        } else if (keyword.text == "DESCRIPTION") {
            if (words.size() != 2 || !words[1].quoted)
                fail(file, line, "DESCRIPTION needs one quoted text");
            // Unsigned, so bytes from 0x80 up pass instead of comparing as negative and thus below
            // 0x20.
            for (unsigned char c : words[1].text)
                if (c < 0x20 || c == 0x7F)
                    fail(file, line, "DESCRIPTION holds a control character");
            def.description = words[1].text;
        } else if (keyword.text == "STACKSIZE") {
            if (words.size() != 2 || words[1].quoted)
                fail(file, line, "STACKSIZE needs one number");
            const std::optional<uint32_t> size = parseNumber(words[1].text);
            // Zero is refused because a stackSize of 0 stands for a missing statement.
            if (!size || *size == 0)
                fail(file, line, "bad number " + shown(words[1].text) + " for STACKSIZE");
            def.stackSize = *size;
        } else if (words.size() > 1) {  // EXPORTS
            fail(file, line, "exported entry " + shown(words[1].text) + ": programs of the layer export no entry points");
        }
    }
    // isModuleName() refuses empty names, so an empty one here means that no NAME statement was
    // met.
    if (def.name.empty())
        fail(file, line, "NAME statement missing");
    return def;
}

}  // namespace rc
