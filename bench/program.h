// program.h - another program run for a measurement, as a process of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

class Program {
public:
    // Starts argv[0] (looked up in PATH) with DISPLAY=`display`; its input and output are
    // /dev/null, or its error output `stderrFd` if one is given. It dies with this process.
    // Throws std::runtime_error when fork fails.
    Program(const std::vector<std::string>& argv, const std::string& display, int stderrFd = -1);
    ~Program();  // kills it if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // Blocks until it ends: its exit status, or 128 + the signal that ended it.
    int wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Wall time of one whole run of `argv`, from fork to its end as seen by waitpid.
std::chrono::nanoseconds timeRun(const std::vector<std::string>& argv, const std::string& display);

// `argv` as one would type it in a shell.
std::string shellWords(const std::vector<std::string>& argv);

}  // namespace bench
