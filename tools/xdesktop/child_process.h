// child_process.h - a program run as a real process of its own, its output captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

class ChildProcess {
public:
    // Starts `path` with `args` (argv[1]...) through spawnHelper: the test's environment with
    // DISPLAY set to `display` (empty: DISPLAY removed), killed when this process dies. Its
    // stdout and stderr are captured; stdin is /dev/null. Throws std::runtime_error when it
    // cannot be started.
    ChildProcess(const std::string& path, const std::vector<std::string>& args, const std::string& display);
    ~ChildProcess();  // kills the process if it is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once it exits within `timeout`; nullopt if it did not (it is then
    // killed) or if it ended by a signal.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Whether it is still running.
    bool running();
    // Everything it wrote on stderr, and on stdout, so far.
    const std::string& stderrText();
    const std::string& stdoutText();
    pid_t pid() const { return pid_; }

private:
    void drainStderr();

    pid_t pid_ = -1;
    int stderrFd_ = -1;
    int stdoutFd_ = -1;
    std::optional<int> status_;  // raw waitpid status once reaped
    std::string stderr_;
    std::string stdout_;
};

// Runs until `condition` holds or `timeout` passes; true if it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace xtest
