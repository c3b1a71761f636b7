// proc_stats.cpp - /proc/PID/stat for CPU time, /proc/PID/task/*/status for the rest,
// /proc/PID/smaps_rollup for memory.
#include "bench/proc_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace bench {
namespace {

struct DirCloser {
    void operator()(DIR* d) const noexcept { closedir(d); }
};

// The number after `key` on its line of a status file, 0 if the line is missing.
uint64_t statusValue(const std::string& path, const std::string& key) {
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
    }
    return 0;
}

}  // namespace

std::optional<MemoryUse> readMemory(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream rollup(dir + "/smaps_rollup");
    if (!rollup) return std::nullopt;
    MemoryUse use;
    bool seen = false;
    std::string line;
    while (std::getline(rollup, line)) {
        // "Pss:   1234 kB"; Pss_Anon, Pss_File and the like are other lines.
        if (line.starts_with("Pss:")) {
            use.proportionalKb = std::stoull(line.substr(4));
            seen = true;
        } else if (line.starts_with("Anonymous:")) {
            use.anonymousKb = std::stoull(line.substr(10));
        }
    }
    if (!seen) return std::nullopt;  // a zombie's rollup is empty
    use.peakResidentKb = statusValue(dir + "/status", "VmHWM:");
    return use;
}

std::optional<ProcessCounters> readCounters(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream statFile(dir + "/stat");
    std::string line;
    if (!std::getline(statFile, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // After "pid (comm)": state is field 3, utime and stime fields 14 and 15.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 3 && field == "Z") return std::nullopt;  // ended, not yet reaped
        if (number == 14) utime = std::stoull(field);
        if (number == 15) stime = std::stoull(field);
    }
    ProcessCounters counters;
    counters.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    counters.peakResidentKb = statusValue(dir + "/status", "VmHWM:");
    // Context switches and run time are counted per thread.
    std::unique_ptr<DIR, DirCloser> tasks{opendir((dir + "/task").c_str())};
    if (!tasks) return std::nullopt;
    while (const dirent* entry = readdir(tasks.get())) {
        if (entry->d_name[0] == '.') continue;
        const std::string status = dir + "/task/" + entry->d_name + "/status";
        counters.voluntarySwitches += statusValue(status, "voluntary_ctxt_switches:");
        counters.involuntarySwitches += statusValue(status, "nonvoluntary_ctxt_switches:");
        std::ifstream schedstat(dir + "/task/" + entry->d_name + "/schedstat");
        uint64_t runNs = 0;
        if (schedstat >> runNs) counters.runNanoseconds += runNs;
    }
    return counters;
}

}  // namespace bench
