// query_measures.h - row 1: one switch-list query, ours against the floor and the others, in
// time and in X round trips.
#pragma once

#include "bench/desktop.h"
#include "bench/results.h"
#include "bench/x_proxy.h"

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct QueryOptions {
    int processRuns = 15;                            // runs of each other program, for a median,
    std::chrono::seconds processBudget{10};          // unless they take longer than this (3 at least)
    std::chrono::microseconds countLatency{1000};    // held back per turn while counting our and
                                                     // naive's trips (the other programs' whole
                                                     // runs are counted without: they wait for
                                                     // every reply, and take thousands)
    std::chrono::microseconds clockLatency{10000};   // held back per turn for the clock's count
    int clockQueries = 9;
    int firstLooks = 31;                             // sessions whose first look is timed, each
                                                     // beside a floor query
    int clockFirstLooks = 5;                         // sessions per latency for the first look's
                                                     // count by clock
    std::vector<std::string> xdotool;                // the other programs' command lines, run
    std::vector<std::string> wmctrl;                 // only on a desktop with a client list
};

// On `desktop` as it is (its other windows already made); `proxy` carries to its server. xdotool
// and wmctrl are measured only under openbox: they find nothing without the EWMH list.
QueryResult measureQueries(Desktop& desktop, XProxy& proxy, const QueryOptions& options);

}  // namespace bench
