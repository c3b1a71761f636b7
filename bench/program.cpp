// program.cpp - fork and exec with DISPLAY replaced, and a blocking wait for the end.
#include "bench/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bench {

Program::Program(const std::vector<std::string>& argv, const std::string& display) {
    // Everything exec needs is built before fork: the child only calls async-signal-safe functions.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::string displayVar = "DISPLAY=" + display;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) envp.push_back(*e);
    envp.push_back(displayVar.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
}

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
        for (char ch : word) line += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        line += '\'';
    }
    return line;
}

}  // namespace bench
