// The resource compiler in-process: the utility's own script and module
// definition, scripts that must compile to given bytes, and mistakes that must
// be reported at their file and line.
#include "test_files.h"

#include "rc/compile.h"
#include "rc/emit.h"

#include "pm/pm.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Feeds scripts to rc::compile and checks the resource bytes or the error text that comes back.
// The suites GoodScript and BadInput put each case's script into a MemoryFiles map and pass its
// reader to rc::compile, so those scripts never touch the disk. Expected accelerator tables are
// written with this helper, whose values must lie in 0 to 255 because std::byte keeps only the low
// eight bits. Such a table holds 16-bit words, low byte first: entry count, codepage, then flags,
// key and command for each entry. The last two tests call the emit functions directly on input
// built by hand.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values)
        out.push_back(std::byte(v));
    return out;
}

// Matches type and ID together, because one number may name resources of different types: the
// utility uses 256 for both its accelerator table and its icon. The pointer refers into
// module.resources, so it is good only while the module lives and that vector is unchanged;
// nullptr means there is no match.
const rc::Resource* find(const rc::Module& module, uint32_t type, uint32_t id) {
    for (const rc::Resource& r : module.resources)
        if (r.type == type && r.id == id)
            return &r;
    return nullptr;
}

TEST(Pmrc, CompilesTheUtilitysResources) {
    const rc::CompileResult result = rc::compile({sourceFile("vesk2.rc"), sourceFile("vesk2.def")});
    // Must stop here on failure, since result.module is dereferenced next. The streamed text is
    // evaluated only when the assertion fails, so result.error is not touched on success.
    ASSERT_TRUE(result) << result.error->text();
    const rc::Module& module = *result.module;

    ASSERT_EQ(module.resources.size(), 2u);
    const rc::Resource* accel = find(module, RT_ACCELTABLE, 256);
    ASSERT_NE(accel, nullptr);
    // Two entries in codepage 437 (0x01B5, stored B5 01), so 4 + 2 * 6 = 16 bytes. Both have flags
    // 0x21, which is CHAR 0x01 plus ALT 0x20, and command 0x0101; the keys are 0x63 'c' and 0x43
    // 'C', so each letter case has its own entry.
    EXPECT_EQ(accel->data, bytes({0x02, 0x00, 0xB5, 0x01, 0x21, 0x00, 0x63, 0x00,  //
                                  0x01, 0x01, 0x21, 0x00, 0x43, 0x00, 0x01, 0x01}));
    const rc::Resource* icon = find(module, RT_POINTER, 256);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->data == readBytes(sourceFile("vesk2.ico")));

    EXPECT_EQ(module.definition.name, "VESK2");
    EXPECT_EQ(module.definition.description, "Orvalent Auto Receive");
    EXPECT_EQ(module.definition.stackSize, 8192u);
    EXPECT_TRUE(module.definition.windowApi);

    // Everything read is a dependency of the generated source.
    std::vector<std::string> inputs;
    for (const auto& p : module.inputs)
        inputs.push_back(p.filename().string());
    // The order counts as well as the names, so a file listed twice or read in another order fails
    // here.
    EXPECT_EQ(inputs, (std::vector<std::string>{"vesk2.rc", "vesk2.h", "vesk2.ico", "vesk2.def"}));
}

// Scripts and module definitions served from memory, beside a header and icons.
class MemoryFiles {
public:
    MemoryFiles() {
        const std::string icon = readText(sourceFile("vesk2.ico"));
        // Lookup is by the exact path text, so the icon needs a key for each directory a test may
        // name it in.
        files_["app.ico"] = icon;
        files_["dir/app.ico"] = icon;
        files_["bad.ico"] = "BA not really an icon";
        // Holds what a C header may contain beside plain numbers: a guard, comments, a value in
        // parentheses, a name defined as another name, a string and a prototype. The compiler has
        // to get past all of it, and objects only when a script uses a name that gives no number,
        // such as APP_H or TITLE.
        files_["app.h"] =
            "/* identifiers */\n#ifndef APP_H\n#define APP_H\n#define ID_MAIN 256 // the frame\n"
            "#define ID_OK (0x101)\n#define ID_ALIAS ID_OK\n#define TITLE \"text\"\nint f(void);\n#endif\n";
        files_["bad.h"] = "#define A 1\n/* never closed\n";
    }
    void add(const std::string& name, const std::string& text) { files_[name] = text; }
    // The returned function keeps a pointer to this object, so the object must outlive it. Files
    // are looked up at the time of the call, so one added later is still found. An unknown path
    // gives nullopt, which stands for a file that cannot be read.
    rc::FileReader reader() const {
        return [this](const std::filesystem::path& p) -> std::optional<std::string> {
            const auto it = files_.find(p.string());
            return it == files_.end() ? std::nullopt : std::optional(it->second);
        };
    }

private:
    std::map<std::string, std::string> files_;
};

// A script that must compile to exactly one resource. The text in what becomes part of the test's
// name, so it may hold only letters, digits and underscores and must be unique within the suite.
struct Good {
    const char* what;
    const char* script;
    uint32_t type;
    uint32_t id;
    std::vector<std::byte> data;  // empty: the icon file
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as Good;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Good& g, std::ostream* os) { *os << g.what; }

class GoodScript : public testing::TestWithParam<Good> {};

TEST_P(GoodScript, CompilesToTheseBytes) {
    const Good& g = GetParam();
    MemoryFiles files;
    files.add("app.rc", g.script);
    const rc::CompileResult result = rc::compile({"app.rc", std::nullopt}, files.reader());
    ASSERT_TRUE(result) << result.error->text();
    ASSERT_EQ(result.module->resources.size(), 1u);
    const rc::Resource& r = result.module->resources[0];
    EXPECT_EQ(r.type, g.type);
    EXPECT_EQ(r.id, g.id);
    // Because empty data stands for the icon file, a case cannot ask for a resource with no bytes.
    EXPECT_TRUE(r.data == (g.data.empty() ? readBytes(sourceFile("vesk2.ico")) : g.data));
}

// The flags add up: CHAR 0x01, VIRTUALKEY 0x02, SHIFT 0x08, CONTROL 0x10, ALT 0x20, HELP 0x200. So
// CHAR, CONTROL, ALT gives 0x31, and VIRTUALKEY, HELP gives 0x0202, stored 02 02. A number after
// the table's ID replaces codepage 437: 850 is 0x0352, stored 52 03. ID_ALIAS leads through ID_OK
// to 0x101, hence the command bytes 01 01. A string key with no type counts as CHAR. One key may
// appear twice if its flags differ, as 0x21 and 0x11 do.
INSTANTIATE_TEST_SUITE_P(
    Scripts, GoodScript,
    testing::Values(
        Good{"pointer_with_quoted_name", "#include \"app.h\"\nPOINTER ID_MAIN \"app.ico\"\n", RT_POINTER, 256, {}},
        Good{"icon_in_a_directory", "ICON 7 dir/app.ico", RT_POINTER, 7, {}},
        Good{"string_key_is_char", "ACCELTABLE 1 { \"x\", 2 }", RT_ACCELTABLE, 1,
             bytes({1, 0, 0xB5, 1, 0x01, 0, 'x', 0, 2, 0})},
        Good{"codepage_and_defines",
             "#include \"app.h\"\n#define LOCAL 0x0102\nACCELTABLE LOCAL 850\nBEGIN\n  \"q\", ID_ALIAS, CHAR, CONTROL\nEND\n",
             RT_ACCELTABLE, 0x102, bytes({1, 0, 0x52, 3, 0x11, 0, 'q', 0, 0x01, 0x01})},
        Good{"virtual_keys", "ACCELTABLE 1\nBEGIN\n VK_F1, 3, VIRTUALKEY, SHIFT\n 0x0F, 4, VIRTUALKEY, HELP\nEND",
             RT_ACCELTABLE, 1,
             bytes({2, 0, 0xB5, 1, 0x0A, 0, VK_F1, 0, 3, 0, 0x02, 0x02, VK_ESC, 0, 4, 0})},
        Good{"number_key_and_comments",
             "// Ctrl+Alt+c\nACCELTABLE 1 /* table */ BEGIN\n 99, 65535, CHAR, CONTROL, ALT // c\nEND",
             RT_ACCELTABLE, 1, bytes({1, 0, 0xB5, 1, 0x31, 0, 99, 0, 0xFF, 0xFF})},
        Good{"same_key_other_modifiers", "ACCELTABLE 1 { \"c\", 1, ALT\n \"c\", 2, CONTROL }", RT_ACCELTABLE, 1,
             bytes({2, 0, 0xB5, 1, 0x21, 0, 'c', 0, 1, 0, 0x11, 0, 'c', 0, 2, 0})}),
    [](const testing::TestParamInfo<Good>& test) { return std::string(test.param.what); });

// An input that must be refused. The error field is a part of the message, so a case may leave out
// the tail, such as the reason after "is not a valid icon: ".
struct Bad {
    const char* what;
    const char* script;
    const char* def;  // nullptr: no module definition; "-": a missing one
    const char* error;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.what; }

class BadInput : public testing::TestWithParam<Bad> {};

TEST_P(BadInput, IsReportedAtFileAndLine) {
    const Bad& b = GetParam();
    MemoryFiles files;
    // With a null script app.rc is never added, so the reader returns nullopt for it, as for a
    // missing file.
    if (b.script)
        files.add("app.rc", b.script);
    std::optional<std::filesystem::path> def;
    if (b.def) {
        def = "app.def";
        // For "-" the path is still passed to rc::compile but no file is stored under it; a null
        // def passes no path at all.
        if (std::string_view(b.def) != "-")
            files.add("app.def", b.def);
    }
    const rc::CompileResult result = rc::compile({"app.rc", def}, files.reader());
    // The next lines dereference result.error, so a compile that succeeds by mistake has to end
    // the test here.
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.module);
    EXPECT_NE(result.error->text().find(b.error), std::string::npos) << "error: " << result.error->text();
}

// A valid script, so that in the def_ cases the module definition is the only thing left to
// complain about.
constexpr const char* kIcon = "ICON 1 app.ico\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, BadInput,
    testing::Values(
        Bad{"missing_script", nullptr, nullptr, "app.rc: cannot read the resource script"},
        Bad{"unknown_statement", "ICON 1 app.ico\nMENU 1\n", nullptr, "app.rc:2: unknown statement 'MENU'"},
        Bad{"long_statement", "ICON 1 app.ico\nQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ\n", nullptr,
            "app.rc:2: unknown statement 'QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ...'"},
        Bad{"stray_token", "\"text\"", nullptr, "app.rc:1: expected a statement, found the string \"text\""},
        Bad{"missing_icon", "ICON 1 none.ico", nullptr, "app.rc:1: cannot read icon file 'none.ico'"},
        Bad{"not_an_icon", "\n\nICON 1 bad.ico", nullptr, "app.rc:3: 'bad.ico' is not a valid icon: "},
        Bad{"icon_without_file", "ICON 1", nullptr, "app.rc:1: ICON needs a file name, found the end of the file"},
        Bad{"missing_header", "#include \"none.h\"", nullptr, "app.rc:1: cannot read 'none.h'"},
        Bad{"empty_include", "#include \"\"", nullptr, "app.rc:1: #include needs a \"file\" name"},
        Bad{"include_without_quotes", "#include <app.h>", nullptr, "app.rc:1: #include needs a \"file\" name"},
        Bad{"broken_header", "#include \"bad.h\"", nullptr, "bad.h:2: unterminated comment"},
        Bad{"undefined_identifier", "#include \"app.h\"\nICON ID_NONE app.ico", nullptr,
            "app.rc:2: undefined identifier 'ID_NONE'"},
        Bad{"define_without_value", "#include \"app.h\"\nICON APP_H app.ico", nullptr,
            "app.rc:2: 'APP_H' is defined without a value"},
        Bad{"define_not_a_number", "#include \"app.h\"\nICON TITLE app.ico", nullptr,
            "app.rc:2: 'TITLE' is defined as '\"text\"', not a number"},
        Bad{"define_loop", "#define A B\n#define B A\nICON A app.ico", nullptr,
            "app.rc:3: 'A' does not lead to a number"},
        Bad{"redefined", "#define A 1\n#define A 2\n", nullptr, "app.rc:2: 'A' redefined (first defined at app.rc:1)"},
        Bad{"function_like_macro", "#define F(x) x\n", nullptr, "app.rc:1: function-like macros are not supported"},
        Bad{"unsupported_directive", "#if 1\n", nullptr, "app.rc:1: unsupported directive '#if'"},
        Bad{"bad_number", "ICON 12x app.ico", nullptr, "app.rc:1: bad number '12x' for the resource ID"},
        Bad{"number_too_large", "ICON 99999999999 app.ico", nullptr, "app.rc:1: bad number '99999999999'"},
        Bad{"id_zero", "ICON 0 app.ico", nullptr, "app.rc:1: resource ID 0 is out of range (1 to 65535)"},
        Bad{"id_too_large", "ICON 65536 app.ico", nullptr, "app.rc:1: resource ID 65536 is out of range"},
        Bad{"duplicate_resource", "ICON 1 app.ico\nPOINTER 1 app.ico", nullptr,
            "app.rc:2: duplicate resource: POINTER 1 is already defined at line 1"},
        Bad{"unterminated_comment", "ICON 1 app.ico\n/* note\n\n", nullptr, "app.rc:2: unterminated comment"},
        Bad{"unterminated_string", "ACCELTABLE 1\nBEGIN\n \"c, 1, CHAR\nEND", nullptr, "app.rc:3: unterminated string"},
        Bad{"no_begin", "ACCELTABLE 1\n \"c\", 1, CHAR\n", nullptr, "app.rc:2: expected BEGIN after ACCELTABLE 1"},
        Bad{"no_end", "ACCELTABLE 1\nBEGIN\n \"c\", 1, CHAR\n", nullptr,
            "app.rc:4: END missing for the ACCELTABLE begun at line 1"},
        Bad{"no_comma", "ACCELTABLE 1\nBEGIN\n \"c\" 1\nEND", nullptr, "app.rc:3: expected ',' after the key, found '1'"},
        Bad{"long_key", "ACCELTABLE 1\nBEGIN\n \"cc\", 1, CHAR, ALT\nEND", nullptr,
            "app.rc:3: malformed key \"cc\": a string key is one printable ASCII character"},
        Bad{"empty_key", "ACCELTABLE 1 { \"\", 1 }", nullptr, "app.rc:1: malformed key \"\""},
        Bad{"string_virtual_key", "ACCELTABLE 1\nBEGIN\n \"c\", 1, VIRTUALKEY\nEND", nullptr,
            "app.rc:3: malformed key: a VIRTUALKEY or SCANCODE key is a name or a number, not a string"},
        Bad{"key_type_missing", "ACCELTABLE 1\nBEGIN\n 99, 1, ALT\nEND", nullptr,
            "app.rc:3: the key type is missing: add CHAR, VIRTUALKEY or SCANCODE"},
        Bad{"two_key_types", "ACCELTABLE 1\nBEGIN\n \"c\", 1, CHAR, VIRTUALKEY\nEND", nullptr,
            "app.rc:3: conflicting key types"},
        Bad{"unknown_option", "ACCELTABLE 1\nBEGIN\n \"c\", 1, CHAR, META\nEND", nullptr,
            "app.rc:3: unknown accelerator option 'META'"},
        Bad{"key_too_large", "ACCELTABLE 1\nBEGIN\n 0x10000, 1, VIRTUALKEY\nEND", nullptr,
            "app.rc:3: key 65536 is out of range (0 to 65535)"},
        Bad{"command_too_large", "ACCELTABLE 1\nBEGIN\n \"c\", 70000, CHAR\nEND", nullptr,
            "app.rc:3: command 70000 is out of range (0 to 65535)"},
        Bad{"duplicate_accelerator", "ACCELTABLE 1\nBEGIN\n \"c\", 1, ALT\n \"c\", 2, CHAR, ALT\nEND", nullptr,
            "app.rc:4: duplicate accelerator: the same key as at line 3"},
        Bad{"missing_module_definition", kIcon, "-", "app.def: cannot read the module definition"},
        Bad{"def_unknown_statement", kIcon, "NAME APP\nHEAPSIZE 1024\n", "app.def:2: unknown statement 'HEAPSIZE'"},
        Bad{"def_no_name", kIcon, "; nothing\nDESCRIPTION 'x'\n", "app.def:2: NAME statement missing"},
        Bad{"def_bad_name", kIcon, "NAME 'APP'\n", "app.def:1: NAME needs a module name"},
        Bad{"def_bad_type", kIcon, "NAME APP WINDOWSAPI\n", "app.def:1: unknown application type 'WINDOWSAPI'"},
        Bad{"def_twice", kIcon, "NAME APP\nNAME APP\n", "app.def:2: NAME is given twice"},
        Bad{"def_unquoted_description", kIcon, "NAME APP\nDESCRIPTION text\n",
            "app.def:2: DESCRIPTION needs one quoted text"},
        Bad{"def_unterminated", kIcon, "NAME APP\nDESCRIPTION 'text\n", "app.def:2: unterminated string"},
        Bad{"def_bad_stack", kIcon, "NAME APP\nSTACKSIZE 8k\n", "app.def:2: bad number '8k' for STACKSIZE"},
        Bad{"def_zero_stack", kIcon, "NAME APP\nSTACKSIZE 0\n", "app.def:2: bad number '0' for STACKSIZE"},
        Bad{"def_exports", kIcon, "NAME APP\nEXPORTS\n  vesk2WindowProc\n",
            "app.def:3: exported entry 'vesk2WindowProc': programs of the layer export no entry points"}),
    [](const testing::TestParamInfo<Bad>& test) { return std::string(test.param.what); });

TEST(Pmrc, ModuleDefinitionIsOptional) {
    MemoryFiles files;
    files.add("dir/fax.rc", "ICON 1 app.ico\n");
    const rc::CompileResult result = rc::compile({"dir/fax.rc", std::nullopt}, files.reader());
    ASSERT_TRUE(result) << result.error->text();
    // With no module definition the name comes from the script's file name, without directory and
    // extension and in capitals: dir/fax.rc gives FAX. The stack size stays 0.
    EXPECT_EQ(result.module->definition.name, "FAX");
    EXPECT_TRUE(result.module->definition.windowApi);
    EXPECT_EQ(result.module->definition.stackSize, 0u);
}

TEST(Pmrc, ModuleDefinitionWordsAreSplitAtEveryKindOfBlank) {
    MemoryFiles files;
    files.add("dir/app.rc", "ICON 1 app.ico\n");
    // Form feed, vertical tab, tab and the carriage return before the newline must all separate
    // words. The semicolon starts a comment even with no blank before it, so the size read is
    // 0x2000, or 8192.
    files.add("dir/app.def", "NAME\fAPP\vWINDOWAPI\r\nSTACKSIZE\t0x2000;stack\n");
    const rc::CompileResult result = rc::compile({"dir/app.rc", "dir/app.def"}, files.reader());
    ASSERT_TRUE(result) << result.error->text();
    EXPECT_EQ(result.module->definition.name, "APP");
    EXPECT_TRUE(result.module->definition.windowApi);
    EXPECT_EQ(result.module->definition.stackSize, 8192u);
}

TEST(Pmrc, EmitsStringsThatSurviveTheCompiler) {
    rc::Module module;
    module.definition = {"APP", "say \"hi\" \\ caf\xC3\xA9", 4096, false};
    module.resources.push_back({RT_ACCELTABLE, 9, bytes({1, 0, 0xB5, 1, 0x01, 0, 'x', 0, 2, 0})});
    const std::string source = rc::emitSource(module, "app.rc");
    // Quotes and backslashes gain a backslash, and the two UTF-8 bytes C3 A9 become the octal
    // escapes 303 and 251. An octal escape ends after three digits, whereas a hexadecimal one
    // would swallow any hex digits that follow it.
    EXPECT_NE(source.find("kModule{\"APP\", \"say \\\"hi\\\" \\\\ caf\\303\\251\", 4096, false};"), std::string::npos)
        << source;
    EXPECT_NE(source.find("{RT_ACCELTABLE, 9, kResource0}"), std::string::npos) << source;
    // The array's size is that of the data: 4 bytes of header and one entry of 6. The number in
    // kResource0 is the resource's position in the module, not its ID, which is 9.
    EXPECT_NE(source.find("std::array<std::byte, 10> kResource0"), std::string::npos) << source;
}

TEST(Pmrc, DepfileEscapesMakeCharacters) {
    const std::filesystem::path inputs[] = {"/src/a b.rc", "/src/$x.h"};
    // In a make rule a bare space would split the path in two and a single dollar sign would start
    // a variable, so they are written as backslash-space and as two dollar signs.
    EXPECT_EQ(rc::emitDepfile("/out/r.cpp", inputs), "/out/r.cpp: \\\n  /src/a\\ b.rc \\\n  /src/$$x.h\n");
}

}  // namespace
