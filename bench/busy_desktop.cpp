// busy_desktop.cpp - the utility and a wmctrl loop measured while other windows rename themselves.
#include "bench/busy_desktop.h"

#include "bench/program.h"
#include "tools/xdesktop/renamer.h"

#include <sys/resource.h>

#include <stdexcept>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Adds user and system time. Each is split into whole seconds and microseconds, which are summed
// apart: 0.7 s of user and 0.6 s of system time give 0 + 1300000 / 1e6 = 1.3.
double cpuOf(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

WaitResult measureLoop(const std::vector<std::string>& argv, const std::string& display, std::chrono::seconds span) {
    rusage before{}, after{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so the difference
    // of the two readings is the cost of the runs waited for in between.
    getrusage(RUSAGE_CHILDREN, &before);
    const auto from = Clock::now();
    bool ranThrough = true;
    // Starts lie on a fixed grid counted from the beginning, so a run's own length does not shift
    // the next one. A span of 3 s starts runs at 0, 1 and 2 s.
    for (auto next = from; next < from + span; next += 1s) {
        std::this_thread::sleep_until(next);
        Program run(argv, display);
        // The wait stands left of the &&, so a run is waited for even after an earlier one failed.
        ranThrough = run.wait() == 0 && ranThrough;
    }
    // Sleeps out the rest of the last second, so that the rate below is taken over the whole span.
    std::this_thread::sleep_until(from + span);
    getrusage(RUSAGE_CHILDREN, &after);
    WaitResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - from).count();
    result.ranThrough = ranThrough;
    result.cpuSeconds = cpuOf(after) - cpuOf(before);
    result.switchesPerSecond = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / result.seconds;
    return result;
}

BusyResult measureBusyDesktop(Desktop& desktop, MapWatch& watch, const Subject& utility,
                              const std::vector<std::string>& wmctrl, int renaming, int perSecond,
                              std::chrono::seconds span) {
    BusyResult result;
    const auto windows = desktop.otherWindows();
    // Must come before the iterator range below, which would otherwise reach past the end of the
    // list.
    if (renaming > static_cast<int>(windows.size())) throw std::runtime_error("fewer windows than are to be renamed");
    result.windows = static_cast<int>(windows.size());
    result.renaming = renaming;
    result.quiet = measureWait(desktop, watch, utility, 3s, span);
    {
        // Renaming lasts as long as this block, so it is over before waitSettled. The interval is
        // a whole number of milliseconds: 30 a second gives 33 ms. perSecond must not be 0.
        xtest::Renamer renamer(desktop.display(), {windows.begin(), windows.begin() + renaming},
                               std::chrono::milliseconds(1000 / perSecond));
        const auto from = Clock::now();
        result.busy = measureWait(desktop, watch, utility, 3s, span);
        result.wmctrl = measureLoop(wmctrl, desktop.display(), span);
        result.renamesPerSecond =
            static_cast<double>(renamer.renames()) / std::chrono::duration<double>(Clock::now() - from).count();
    }
    desktop.waitSettled();
    return result;
}

}  // namespace bench
