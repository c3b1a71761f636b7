// compile.cpp - script and module definition together.
#include "compile.h"

#include "moddef.h"
#include "script.h"

#include <cctype>

namespace rc {
namespace {

// Only the last extension is dropped, so dir/my.app.rc yields MY.APP.
ModuleDefinition defaultDefinition(const std::filesystem::path& script) {
    ModuleDefinition def;
    // The unsigned char cast matters because toupper is undefined for negative values other than
    // EOF.
    for (char c : script.stem().string())
        def.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    def.windowApi = true;
    return def;
}

}  // namespace

// Reads the script, then the optional definition, through the same reader; an Error from either
// becomes the returned diagnostic, while other exceptions reach the caller.
CompileResult compile(const CompileInput& input, const FileReader& read) {
    try {
        ScriptResult script = readScript(input.script, read);
        Module module{std::move(script.resources), defaultDefinition(input.script), std::move(script.inputs)};
        if (input.moduleDefinition) {
            const std::filesystem::path& path = *input.moduleDefinition;
            const std::optional<std::string> text = read(path);
            if (!text)
                fail(path.string(), 0, "cannot read the module definition");
            // Replaces the defaults as a whole, so the script-derived name doesn't carry over.
            module.definition = readModuleDefinition(*text, path.string());
            // The depfile is built from this list.
            module.inputs.push_back(path);
        }
        return {std::move(module), std::nullopt};
    } catch (const Error& e) {
        return {std::nullopt, e.diagnostic};
    }
}

}  // namespace rc
