// results.h - what the measurements found, for the table.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Row 1: one switch-list query with `windows` other windows.
struct QueryResult {
    int windows = 0;
    int listed = 0;          // entries in the answer: the other windows, and any client of the manager's own
    bool clientList = true;  // with openbox's _NET_CLIENT_LIST; false: twm, the managed windows searched
    // Wall time of one query, microseconds.
    double oursFirstUs = 0;  // a session's first look: every window read
    double oursUs = 0;       // later looks, which read only what changed (here nothing)
    double floorUs = 0;     // the smallest client: plain XCB, the same requests, nothing kept;
                            // on a connection just made, in turns with ours' first looks
    double naiveUs = 0;
    double xdotoolUs = 0;  // whole processes: fork, exec, connect, search, exit
    double wmctrlUs = 0;
    int xdotoolRuns = 0;   // how many runs the medians are of
    int wmctrlRuns = 0;
    // X round trips, counted by the proxy.
    double oursTrips = 0;          // median per query, once the layer knows the manager
    uint64_t oursFirstTrips = 0;   // the process's first query, which also learns the manager
    double oursFirstTripsByClock = 0;
    double oursTripsByClock = 0;   // from the time a query takes with latency added per trip
    uint64_t floorTrips = 0;
    uint64_t naiveTrips = 0;
    uint64_t xdotoolTrips = 0;     // the whole process, connection set-up included
    uint64_t wmctrlTrips = 0;
    bool answersAgree = false;     // ours (first and second look) and naive listed the same windows and titles
    bool othersMeasured = false;   // xdotool and wmctrl (they need the EWMH list)
};

// What a process holds in memory, from /proc/PID/status and /proc/PID/smaps_rollup, in kB.
struct MemoryUse {
    uint64_t peakResidentKb = 0;  // VmHWM
    uint64_t proportionalKb = 0;  // Pss: shared pages divided among the processes sharing them
    uint64_t anonymousKb = 0;     // Anonymous: its own, private memory
};

// Row 2 and 3: a program waiting for a window that does not come.
struct WaitResult {
    double seconds = 0;
    double cpuSeconds = 0;
    double switchesPerSecond = 0;  // voluntary context switches: every time it blocked
    double wakeupsPerSecond = 0;   // times it began to run after at least a sampling period idle
    double serverCpuSeconds = 0;  // Xvfb in the same span
    double looks = 0;             // the utility's looks at the switch list in the span (0: not counted)
    MemoryUse memory;             // at the end of the span
    bool ranThrough = false;      // still waiting at the end, as it should
};

// Row 8: the utility waiting on a quiet desktop and on the same desktop with some of its
// windows renaming themselves, and a `wmctrl -l` loop on the busy one.
struct BusyResult {
    int windows = 0;
    int renaming = 0;
    double renamesPerSecond = 0;  // as sent by the renaming windows over the busy spans
    WaitResult quiet;
    WaitResult busy;
    WaitResult wmctrl;  // run once a second: CPU and voluntary switches of its runs
};

// Row 4: from fork to the window on screen, medians of several runs, milliseconds.
struct StartupResult {
    int runs = 0;
    double mappedMs = 0;
    double createdMs = 0;
    std::optional<double> extentsAnsweredMs;
};

// Row 7: start-up through a link slowed by `delayMs` each way.
struct StartupWaits {
    std::string manager;  // the desktop's window manager, or "no manager"
    int delayMs = 0;
    int runs = 0;
    double mappedWaits = 0;  // medians; waits on the server counted after the connection set-up
    double drawnWaits = 0;
    double mappedMs = 0;     // from fork
    double drawnMs = 0;
};

// Row 6: two copies of the utility, the second started `apartMs` after the first, before the
// fax window exists: the commands 119 that window received, and the copies' exit statuses.
struct CopiesResult {
    int apartMs = 0;
    int commands = 0;
    std::vector<int> statuses;
};

}  // namespace bench

namespace bench {

// Everything one run of the bench found, and what produced it.
struct Report {
    std::vector<QueryResult> queries;
    std::optional<QueryResult> fallback;  // on twm
    WaitResult oursWait;
    WaitResult xdotoolWait;
    MemoryUse xmessageMemory;
    StartupResult oursStartup;
    StartupResult xmessageStartup;
    // The utility with the desktop's accessibility on (a session bus with the accessibility bus
    // launcher); the rows above ran with it off. Absent without a session bus.
    std::optional<MemoryUse> accessibleMemory;
    std::optional<StartupResult> accessibleStartup;
    // Row 6: start-up with a session bus that never answers (beside oursStartup, with the
    // session's own bus), and copies started together and apart.
    std::optional<StartupResult> silentBusStartup;
    std::vector<CopiesResult> copies;
    // Row 7: ours and xmessage over a slow link.
    std::vector<StartupWaits> oursWaits, xmessageWaits;  // openbox's desktop, then a bare server
    bool onlyRow6 = false;  // perf_table --rows 6: the other rows were not measured
    std::optional<BusyResult> busy;  // row 8
    bool onlyRow8 = false;           // perf_table --rows 8: the other rows were not measured

    std::string display;  // the private Xvfb's
    std::vector<std::string> utility, xdotoolSearch, xdotoolSync, wmctrl, xmessage;
    int processRuns = 0;
    int firstLooks = 0;
    double countLatencyMs = 0;
    double clockLatencyMs = 0;
};

}  // namespace bench
