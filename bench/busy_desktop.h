// busy_desktop.h - row 8: a desktop whose other windows rename themselves many times a second
// (terminals showing the command that runs, browser tabs), against the same desktop quiet.
#pragma once

#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/process_measures.h"
#include "bench/results.h"

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// What running `argv` once a second, each run to its end, costs over `span`: the runs' CPU and
// their voluntary context switches (each a wait for the server), from the rusage of the ended
// runs. No other child of this process may end meanwhile.
WaitResult measureLoop(const std::vector<std::string>& argv, const std::string& display, std::chrono::seconds span);

// The utility waiting on the desktop's other windows as they are (quiet), then with the first
// `renaming` of them renamed `perSecond` times a second, and `wmctrl` run once a second on the
// busy desktop beside it.
BusyResult measureBusyDesktop(Desktop& desktop, MapWatch& watch, const Subject& utility,
                              const std::vector<std::string>& wmctrl, int renaming, int perSecond,
                              std::chrono::seconds span);

}  // namespace bench
