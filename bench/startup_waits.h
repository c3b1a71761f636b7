// startup_waits.h - row 7: a program's start-up over a slow link, through the proxy: how many
// times it waited on the server, and how long it took, until its window was mapped and drawn.
#pragma once

#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/results.h"
#include "bench/process_measures.h"
#include "bench/x_proxy.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// `subject` (with a window title) started through `proxy` `runs` times at each of `delaysMs`
// added to each way. Mapped: the MapNotify of its window (or the manager's frame around it).
// Drawn: the first moment its window shows what it shows once settled, as GetImage reads it
// (looked at about every millisecond; the look at a settled window is taken first from a run
// with no delay).
std::vector<StartupWaits> measureStartupWaits(Desktop& desktop, XProxy& proxy, MapWatch& watch,
                                              const Subject& subject, const std::vector<int>& delaysMs, int runs);
// The same on a server with no window manager, `display` (the proxy and the watch on it).
std::vector<StartupWaits> measureStartupWaitsBare(const std::string& display, XProxy& proxy, MapWatch& watch,
                                                  const Subject& subject, const std::vector<int>& delaysMs, int runs);

// The rows: ours against xmessage at each delay, the targets (mapped after ≤ 3 waits, drawn
// after ≤ 4) judged on ours.
void printStartupWaits(std::ostream& out, const std::vector<StartupWaits>& ours,
                       const std::vector<StartupWaits>& xmessage);

}  // namespace bench
