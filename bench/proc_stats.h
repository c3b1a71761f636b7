// proc_stats.h - what the kernel counts for a running process, read from /proc.
#pragma once

#include "bench/results.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace bench {

struct ProcessCounters {
    double cpuSeconds = 0;            // user + system time of all its threads
    uint64_t voluntarySwitches = 0;   // times a thread gave up the CPU to wait: its wake-ups
    uint64_t involuntarySwitches = 0;
    uint64_t runNanoseconds = 0;      // time on a CPU, to the nanosecond (schedstat)
    uint64_t peakResidentKb = 0;      // VmHWM
};

// nullopt when the process is gone.
std::optional<ProcessCounters> readCounters(pid_t pid);

// VmHWM, and Pss and Anonymous of /proc/PID/smaps_rollup; nullopt when the process is gone.
std::optional<MemoryUse> readMemory(pid_t pid);

}  // namespace bench
