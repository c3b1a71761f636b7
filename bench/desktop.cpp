// desktop.cpp - Xvfb with openbox, and the other programs' windows on it.
#include "bench/desktop.h"

#include "tests/support/child_process.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

struct DirCloser {
    void operator()(DIR* d) const noexcept { closedir(d); }
};

using namespace std::chrono_literals;

// The child of this process running `command`: the harness starts Xvfb itself.
pid_t childNamed(const std::string& command) {
    const pid_t self = getpid();
    std::unique_ptr<DIR, DirCloser> proc{opendir("/proc")};
    if (!proc) return -1;
    while (const dirent* entry = readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so split at the last ')'.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        pid_t parent = -1;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == self && comm == command) return static_cast<pid_t>(std::stoi(name));
    }
    return -1;
}

}  // namespace

Desktop::Desktop() : server_(xtest::ServerOptions{.windowManager = true}) {
    serverPid_ = childNamed("Xvfb");
    if (serverPid_ < 0) throw std::runtime_error("cannot find the Xvfb process");
}

void Desktop::setOtherWindows(int count) {
    while (static_cast<int>(windows_.size()) > count) windows_.pop_back();
    while (static_cast<int>(windows_.size()) < count)
        windows_.push_back(
            std::make_unique<xtest::ForeignWindow>(server_, "Program " + std::to_string(windows_.size())));
    waitSettled();
}

void Desktop::waitSettled() {
    server_.sync();
    const bool settled =
        xtest::waitUntil([&] { return server_.clientList().size() == windows_.size(); }, std::chrono::milliseconds(30s));
    if (!settled) throw std::runtime_error("the window manager does not list the desktop's windows");
}

}  // namespace bench
