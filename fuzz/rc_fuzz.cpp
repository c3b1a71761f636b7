// Fuzz target: the resource compiler on arbitrary scripts, module definitions
// and included files.
//
// The input is split at NUL bytes: the script, then the module definition
// (none if absent), then the bytes served for every other file the script
// names (headers and icons alike). The compiler must give a module or a
// diagnostic with a file name, and a module's accelerator tables must have the
// size their entry count says.
#include "rc/compile.h"
#include "rc/emit.h"

#include "pm/pm.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto take = [&input]() -> std::optional<std::string> {
        if (input.data() == nullptr)
            return std::nullopt;
        const size_t nul = input.find('\0');
        std::string part(input.substr(0, nul));
        input = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
        return part;
    };
    const std::optional<std::string> script = take();
    const std::optional<std::string> def = take();
    const std::optional<std::string> other = take();

    const rc::FileReader read = [&](const std::filesystem::path& path) -> std::optional<std::string> {
        if (path == "fuzz.rc")
            return script;
        if (path == "fuzz.def")
            return def;
        return other;
    };
    rc::CompileInput in{"fuzz.rc", def ? std::optional<std::filesystem::path>("fuzz.def") : std::nullopt};
    const rc::CompileResult result = rc::compile(in, read);
    if (!result) {
        if (!result.error || result.error->file.empty() || result.error->message.empty())
            __builtin_trap();
        return 0;
    }
    for (const rc::Resource& r : result.module->resources) {
        if (r.type != RT_ACCELTABLE)
            continue;
        if (r.data.size() < 4)
            __builtin_trap();
        const size_t count = std::to_integer<size_t>(r.data[0]) | std::to_integer<size_t>(r.data[1]) << 8;
        if (r.data.size() != 4 + 6 * count)
            __builtin_trap();
    }
    if (rc::emitSource(*result.module, "fuzz.rc").empty())
        __builtin_trap();
    return 0;
}
