// child_process.cpp - a child with its output captured, and a bounded wait for its exit.
#include "tools/xdesktop/child_process.h"

#include "tools/xdesktop/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace xtest {
namespace {

// A pipe whose ends are closed with it unless handed on, so that none leaks when the child
// cannot be started.
class Pipe {
public:
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    }
    ~Pipe() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writeEnd() const { return fds_[1]; }
    // The read end, now the caller's to close.
    int takeReadEnd() { return std::exchange(fds_[0], -1); }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, const std::string& display) {
    Pipe err, out;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawnHelper(std::move(argv), display, -1, out.writeEnd(), err.writeEnd());
    // The write ends close with the pipes: the child holds the only copies, so its output
    // ends when it does.
    stderrFd_ = err.takeReadEnd();
    stdoutFd_ = out.takeReadEnd();
    fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
    fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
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
    ssize_t n;
    while (stderrFd_ >= 0 && (n = read(stderrFd_, buffer, sizeof buffer)) > 0) stderr_.append(buffer, static_cast<size_t>(n));
    while (stdoutFd_ >= 0 && (n = read(stdoutFd_, buffer, sizeof buffer)) > 0) stdout_.append(buffer, static_cast<size_t>(n));
}

bool ChildProcess::running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        drainStderr();
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        drainStderr();
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            status_ = status;
            drainStderr();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace xtest
