// compile.h - the resource compiler as a library: a script and a module
// definition in, the program's resources and module attributes out.
#pragma once

#include "diagnostic.h"
#include "files.h"
#include "module.h"

#include <filesystem>
#include <optional>

namespace rc {

struct CompileInput {
    std::filesystem::path script;
    // Without a module definition the module is named after the script in
    // capitals, is a windowed application and has no description or stack size.
    std::optional<std::filesystem::path> moduleDefinition;
};

struct CompileResult {
    std::optional<Module> module;
    std::optional<Diagnostic> error;  // set exactly when module is not
    explicit operator bool() const { return module.has_value(); }
};

CompileResult compile(const CompileInput& input, const FileReader& read = readFromDisk);

}  // namespace rc
