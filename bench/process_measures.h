// process_measures.h - rows 2 to 4: programs as whole processes on the desktop, measured from
// outside through /proc and the X server.
#pragma once

#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/results.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// A program to measure, and the title of its window if it shows one.
struct Subject {
    std::vector<std::string> argv;
    std::optional<std::string> windowTitle;
    // The utility, run with PM_DEBUG=1: it writes a line for each look at the switch list,
    // which tells how many looks a span held.
    bool tellsLooks = false;
};

// Starts `subject`, lets it settle for `settle` (its window on screen first, if it has one),
// then counts what it and the X server spend in the next `span`. It is killed afterwards.
WaitResult measureWait(Desktop& desktop, MapWatch& watch, const Subject& subject, std::chrono::seconds settle,
                       std::chrono::seconds span);

// Memory of `subject` once its window is on screen and `settle` has passed.
MemoryUse measureMemory(Desktop& desktop, MapWatch& watch, const Subject& subject, std::chrono::seconds settle);

// Start-up of each subject, `runs` times, the subjects taking turns run by run.
std::vector<StartupResult> measureStartups(Desktop& desktop, MapWatch& watch, const std::vector<Subject>& subjects,
                                           int runs);

}  // namespace bench
