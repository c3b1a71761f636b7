// program.cpp - a program started by the test harness, and a blocking wait for its end.
#include "bench/program.h"

#include "tools/xdesktop/xserver.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace bench {

// Runs a command as a child process; wait() or the destructor reaps it, and the reaped_ flag they
// share keeps either from using a pid already given back to the system. timeRun clocks one such
// run.
Program::Program(const std::vector<std::string>& argv, const std::string& display, int stderrFd)
    : pid_(xtest::spawnHelper(argv, display, -1, -1, stderrFd)) {}

Program::~Program() {
    if (reaped_) return;
    kill(pid_, SIGKILL);
    wait();
}

int Program::wait() {
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    // The status is kept, so a later call answers again without waitpid; a child ended by SIGKILL
    // (9) gives 137.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

std::chrono::nanoseconds timeRun(const std::vector<std::string>& argv, const std::string& display) {
    const auto start = std::chrono::steady_clock::now();
    Program program(argv, display);
    program.wait();
    return std::chrono::steady_clock::now() - start;
}

std::string shellWords(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        if (!line.empty()) line += ' ';
        if (word.find_first_of(" '\"$\\") == std::string::npos) {
            line += word;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so they are closed and reopened around one:
        // it's becomes 'it'\''s'.
        for (char ch : word) line += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        line += '\'';
    }
    return line;
}

}  // namespace bench
