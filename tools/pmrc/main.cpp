// pmrc - the resource compiler of the window layer.
//
//   pmrc [--def MODULE.def] [--one-per-display] [--depfile OUT.d] -o OUT.cpp SCRIPT.rc
//
// --one-per-display marks the program as one that runs once per display (ModuleInfo).
// Compiles the resource script (and module definition) into one C++ source
// that binds the resources into the executable. On any error it prints
// `file:line: message`, exits with status 1 and writes nothing: the outputs
// are written to temporary files and renamed into place only when complete.
#include "rc/compile.h"
#include "rc/emit.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

int usage() {
    std::fputs("usage: pmrc [--def MODULE.def] [--one-per-display] [--depfile OUT.d] -o OUT.cpp SCRIPT.rc\n",
               stderr);
    return 2;
}

// A file written beside its destination, removed unless committed.
class PendingFile {
public:
    PendingFile(fs::path target, const std::string& content)
        : target_(std::move(target)), temp_(target_.string() + ".tmp" + std::to_string(getpid())) {
        std::ofstream out(temp_, std::ios::binary | std::ios::trunc);
        out << content;
        written_ = static_cast<bool>(out.flush());
    }
    ~PendingFile() {
        std::error_code ignored;
        if (!committed_)
            fs::remove(temp_, ignored);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool written() const { return written_; }
    bool commit() {
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        committed_ = !ec;
        return committed_;
    }
    const fs::path& target() const { return target_; }

private:
    fs::path target_;
    fs::path temp_;
    bool written_ = false;
    bool committed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    rc::CompileInput input;
    std::optional<fs::path> output;
    std::optional<fs::path> depfile;
    bool onePerDisplay = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--def" && hasValue)
            input.moduleDefinition = argv[++i];
        else if (arg == "--depfile" && hasValue)
            depfile = argv[++i];
        else if (arg == "--one-per-display")
            onePerDisplay = true;
        else if (arg == "-o" && hasValue)
            output = argv[++i];
        else if (!arg.starts_with("-") && input.script.empty())
            input.script = arg;
        else
            return usage();
    }
    if (!output || input.script.empty())
        return usage();

    rc::CompileResult result = rc::compile(input);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error->text().c_str());
        return 1;
    }
    result.module->definition.onePerDisplay = onePerDisplay;

    std::string origin = input.script.filename().string();
    if (input.moduleDefinition)
        origin += " and " + input.moduleDefinition->filename().string();
    // The dependency file goes into place first: should the source then fail,
    // a stale list of dependencies is harmless.
    std::vector<std::unique_ptr<PendingFile>> files;
    if (depfile)
        files.push_back(std::make_unique<PendingFile>(*depfile, rc::emitDepfile(*output, result.module->inputs)));
    files.push_back(std::make_unique<PendingFile>(*output, rc::emitSource(*result.module, origin)));
    for (const auto& f : files) {
        if (!f->written()) {
            std::fprintf(stderr, "pmrc: cannot write %s\n", f->target().c_str());
            return 1;
        }
    }
    for (const auto& f : files) {
        if (!f->commit()) {
            std::fprintf(stderr, "pmrc: cannot write %s\n", f->target().c_str());
            return 1;
        }
    }
    return 0;
}
