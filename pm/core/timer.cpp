// Timers: deadlines on the display's monotonic clock, turned into WM_TIMER by WinGetMsg.
#include "pm/core/state.h"

#include <algorithm>

using namespace pm;
using namespace pm::core;

// The id doubles as the success result, so id 0 is refused: a caller could not tell it from the 0
// that means failure.
ULONG EXPENTRY WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    State* st = state();
    if (!st || hab != st->hab || idTimer == 0 || !st->find(hwnd)) return 0;
    if (!st->driver().allowTimer()) {
        st->driver().trace({Trace::Kind::TimerFailed, hwnd, idTimer, dtTimeout});
        return 0;
    }
    // A timeout of 0 becomes 1, so the deadline lies after the current time: at now = 500 it is
    // 501.
    const ULONG period = std::max<ULONG>(dtTimeout, 1);
    const uint64_t due = st->driver().now() + period;
    // Starting a timer that runs already restarts it with the new period.
    auto it = std::find_if(st->timers.begin(), st->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    // The window and id together name a timer, so updating in place keeps one entry per pair.
    if (it != st->timers.end()) {
        it->period = period;
        it->due = due;
    } else {
        st->timers.push_back({hwnd, idTimer, period, due});
    }
    st->driver().trace({Trace::Kind::TimerArmed, hwnd, idTimer, dtTimeout});
    return idTimer;
}

BOOL EXPENTRY WinStopTimer(HAB hab, HWND hwnd, ULONG ulTimer) {
    State* st = state();
    if (!st || hab != st->hab) return FALSE;
    // The count of erased entries tells whether the timer existed; with none, nothing is traced.
    const auto removed =
        std::erase_if(st->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == ulTimer; });
    if (removed == 0) return FALSE;
    st->driver().trace({Trace::Kind::TimerStopped, hwnd, ulTimer});
    return TRUE;
}
