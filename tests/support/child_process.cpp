// child_process.cpp - fork/exec with a captured stderr, and a bounded wait for the exit.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace xtest {

// Everything that allocates, the argument and environment vectors, is built before fork, because
// the child may not allocate between fork and exec.
ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, const std::string& display) {
    int fds[2];
    int out[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("pipe2 failed");
    }
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers aim into the strings of argv, so argv must stay unchanged from here until
    // execve.
    std::vector<char*> argvPtrs;
    for (auto& a : argv) argvPtrs.push_back(a.data());
    argvPtrs.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The inherited DISPLAY is left out, so the child sees only the one passed in, or none
        // when `display` is empty.
        if (std::string_view(*e).starts_with("DISPLAY=")) continue;
        env.emplace_back(*e);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envPtrs;
    for (auto& e : env) envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        const int devNull = open("/dev/null", O_RDWR);
        // dup2 clears close-on-exec on the copy, so the standard descriptors survive exec while
        // the pipe ends they came from close.
        dup2(devNull, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execve(path.c_str(), argvPtrs.data(), envPtrs.data());
        // Reached only when execve failed; waitExit then returns 127.
        _exit(127);
    }
    close(fds[1]);
    close(out[1]);
    stderrFd_ = fds[0];
    stdoutFd_ = out[0];
    // Non-blocking reads let drainStderr take what is there and return while the child still runs.
    fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
    fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // running() reaps a child that has already ended, so the kill is for one still unreaped.
    if (running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (stderrFd_ >= 0) close(stderrFd_);
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

void ChildProcess::drainStderr() {
    // Both pipes are read together, so that a chatty child never blocks on a full one.
    char buffer[4096];
    // Each loop ends at end of file (0) or at -1, which an empty pipe also gives.
    ssize_t n;
    while (stderrFd_ >= 0 && (n = read(stderrFd_, buffer, sizeof buffer)) > 0) stderr_.append(buffer, static_cast<size_t>(n));
    while (stdoutFd_ >= 0 && (n = read(stdoutFd_, buffer, sizeof buffer)) > 0) stdout_.append(buffer, static_cast<size_t>(n));
}

bool ChildProcess::running() {
    // A stored status means the pid was reaped and may be reused, so it is not waited for again.
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        // Output written just before the exit is still in the pipes.
        drainStderr();
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        // Without this, a child that filled a pipe would block and never exit.
        drainStderr();
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            // Storing the status keeps later running() calls and the destructor off the reaped
            // pid.
            status_ = status;
            drainStderr();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal gives nullopt, as a timeout does.
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

const std::string& ChildProcess::stderrText() {
    drainStderr();
    return stderr_;
}

const std::string& ChildProcess::stdoutText() {
    drainStderr();
    return stdout_;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so even a zero or negative timeout gets one try.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace xtest
