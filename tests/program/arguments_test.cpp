// The built programs' answers to their command line: --help, --version and anything else,
// given before any display is opened. Each program runs as a real process with DISPLAY unset,
// so a program that went on to open the display would end with its "cannot open display" line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

// Runs the program with the arguments, DISPLAY unset, its standard output going to `stdoutPath`
// when one is given (else to a pipe, like its standard error).
Outcome run(const std::string& program, const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view{*e}.substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome result;
    EXPECT_EQ(spawned, 0) << program;
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // Small outputs: each fits a pipe's buffer, so reading one after the other cannot block.
    result.out = readAll(outPipe[0]);
    result.err = readAll(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

struct Program {
    std::string path;
    std::string name;         // as its messages call it
    std::string description;  // its module definition's DESCRIPTION
};

const Program kPrograms[] = {
    {VESK2_PATH, "vesk2", "Orvalent Auto Receive"},
    {FAX_PATH, "orvalent-fax", "Stand-in for the Orvalent fax application"},
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProgramArguments, HelpGoesToStandardOutputWithStatusZero) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome r = run(p.path, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: " + p.name + " [--help | --version]\n" + p.description + ".\n", 0), 0u)
            << r.out;
        EXPECT_TRUE(has(r.out, "--version")) << r.out;
        EXPECT_TRUE(has(r.out, p.name + "(1)")) << r.out;
    }
}

TEST(ProgramArguments, VersionGoesToStandardOutputWithStatusZero) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome r = run(p.path, {"--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, p.name + " " VESK2_VERSION "\n" + p.description + "\n");
    }
}

TEST(ProgramArguments, AnyOtherArgumentIsNamedOnStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string named;  // as the message shows it
    };
    const Case cases[] = {
        {{"--foo"}, "'--foo'"},
        {{"-h"}, "'-h'"},
        {{""}, "''"},
        {{"--"}, "'--'"},
        {{"--help", "extra"}, "'extra'"},    // --help does not excuse another argument
        {{"--version", "-v"}, "'-v'"},
        {{"\x1b[31mred"}, "'\\x1b[31mred'"},  // control bytes are never written raw
    };
    for (const auto& p : kPrograms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(p.name + " " + c.named);
            const Outcome r = run(p.path, c.args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, p.name + ": unknown argument " + c.named + "\nUsage: " + p.name + " [--help | --version]\n");
        }
    }
}

TEST(ProgramArguments, HelpAndVersionTogetherAnswerHelp) {
    const Outcome r = run(kPrograms[0].path, {"--version", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: vesk2", 0), 0u) << r.out;
}

// A help text that cannot be written is not a success.
TEST(ProgramArguments, UnwritableStandardOutputIsAFailure) {
    const Outcome r = run(kPrograms[0].path, {"--help"}, "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vesk2: cannot write to standard output\n");
}

// Without arguments nothing is answered: the program goes on to open the display, which
// DISPLAY unset refuses.
TEST(ProgramArguments, NoArgumentsStartsTheProgram) {
    for (const auto& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome r = run(p.path, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(p.name + ": ", 0), 0u) << r.err;
        EXPECT_TRUE(has(r.err, "display")) << r.err;
        EXPECT_FALSE(has(r.err, "Usage")) << r.err;
    }
}

}  // namespace
