// arguments.cpp - the command line of a program of the layer.
//
// A program of the layer takes no arguments: its main reads none, as on its own platform. Yet
// a user, a packager's script or a desktop's launcher may still pass some, and expects the
// usual answers. This file, linked into each program's executable (not into the tests, whose
// runners take arguments of their own), reads the process's own command line before the
// program's main runs, so before any display is opened:
//   --help      usage on standard output, status 0
//   --version   version on standard output, status 0
//   anything else: the argument named, usage on standard error, status 2
// With no argument the program starts as always. The texts name the program as it was called
// and describe it with its module definition's DESCRIPTION.
//
// The arguments come from /proc/self/cmdline, the one place they can be read before main on
// Linux without relying on how the C library calls constructors.
#include "pm/printable.h"
#include "pm/resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>  // errno, program_invocation_short_name
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef PM_PROGRAM_VERSION
#error "PM_PROGRAM_VERSION must name the program's version"
#endif

namespace pm {
namespace {

constexpr int kStatusAnswered = 0;  // --help or --version answered
constexpr int kStatusUsage = 2;  // the status a program of the layer ends with when it cannot start

// The process's arguments as the kernel keeps them (proc(5)): NUL-terminated strings, the
// program's name first. Empty when they cannot be read (no /proc): the program then starts as
// without arguments.
std::vector<std::string> ownCommandLine() {
    std::vector<std::string> args;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return args;
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        args.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return args;
}

// The name the program was called by, the last part of its path, as the layer's other
// messages give it; the module's name, as its files are named, when that name is empty.
std::string programName() {
    std::string name = program_invocation_short_name;
    if (!name.empty()) return name;
    name = moduleInfo().name;
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return name;
}

std::string usageLine(const std::string& program) { return "Usage: " + program + " [--help | --version]\n"; }

std::string helpText(const std::string& program) {
    return usageLine(program) + moduleInfo().description +
           ".\n"
           "It takes no other arguments: it runs on the X display that DISPLAY names.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "See the manual page " +
           program + "(1).\n";
}

std::string versionText(const std::string& program) {
    return program + " " PM_PROGRAM_VERSION "\n" + moduleInfo().description + "\n";
}

// Writes the text and ends the process with the status; a text that cannot be written
// (standard output closed, a full disk) ends it with the usage status, said on standard error.
[[noreturn]] void answerAndExit(std::FILE* stream, const std::string& text, int status, const std::string& program) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (!written || std::fflush(stream) != 0) {
        if (stream == stdout) std::fprintf(stderr, "%s: cannot write to standard output\n", program.c_str());
        std::_Exit(kStatusUsage);
    }
    std::exit(status);
}

// Runs before main (a constructor of the executable): nothing of the program or the display
// exists yet, so answering here opens no window.
[[gnu::constructor]] void answerCommandLine() {
    const std::vector<std::string> args = ownCommandLine();
    if (args.size() <= 1) return;
    const std::string program = programName();
    bool help = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help") {
            help = true;
        } else if (args[i] != "--version") {
            answerAndExit(stderr, program + ": unknown argument " + quotedBytes(args[i]) + "\n" + usageLine(program),
                          kStatusUsage, program);
        }
    }
    if (help) answerAndExit(stdout, helpText(program), kStatusAnswered, program);
    answerAndExit(stdout, versionText(program), kStatusAnswered, program);
}

}  // namespace
}  // namespace pm
