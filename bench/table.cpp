// table.cpp - one row per measure, one column per program, the target and whether it is met.
#include "bench/table.h"

#include "bench/program.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string duration(double microseconds) {
    if (microseconds < 1000) return format("%.0f µs", microseconds);
    if (microseconds < 10000) return format("%.2f ms", microseconds / 1000);
    return format("%.1f ms", microseconds / 1000);
}

std::string count(uint64_t n) { return std::to_string(n); }
std::string verdict(bool met) { return met ? "met" : "**missed**"; }

struct Row {
    std::string measure, ours, naive, xdotool, wmctrl, xmessage, target, result;
};

std::string runsNote(const Report& report) {
    std::string note;
    for (const QueryResult& q : report.queries) {
        if (!note.empty()) note += ", ";
        note += format("%d windows: xdotool %d, wmctrl %d", q.windows, q.xdotoolRuns, q.wmctrlRuns);
    }
    return note;
}

void print(std::ostream& out, const Row& r) {
    out << "| " << r.measure << " | " << r.ours << " | " << r.naive << " | " << r.xdotool << " | " << r.wmctrl
        << " | " << r.xmessage << " | " << r.target << " | " << r.result << " |\n";
}

}  // namespace

void printTable(std::ostream& out, const Report& report) {
    out << "| Measure | ours | naive | xdotool | wmctrl | xmessage | Target | Result |\n"
        << "|---|--:|--:|--:|--:|--:|---|---|\n";
    for (const QueryResult& q : report.queries) {
        const double speedUp = q.oursUs > 0 ? q.naiveUs / q.oursUs : 0;
        const bool speedTarget = q.windows >= 99;
        print(out, {format("1. one switch-list query, %d other windows: time", q.windows), duration(q.oursUs),
                    duration(q.naiveUs), duration(q.xdotoolUs), duration(q.wmctrlUs), "",
                    speedTarget ? "≥ 5× faster than naive" : "",
                    format("%.1f× naive%s%s", speedUp, speedTarget ? ", " : "",
                           speedTarget ? verdict(speedUp >= 5).c_str() : "") +
                        (q.answersAgree ? "" : "; **ours and naive disagree**")});
    }
    for (const QueryResult& q : report.queries) {
        print(out, {format("1. … %d other windows: X round trips", q.windows),
                    format("%.0f (by clock %.1f; first query %s)", q.oursTrips, q.oursTripsByClock,
                           count(q.oursFirstTrips).c_str()),
                    count(q.naiveTrips), count(q.xdotoolTrips), count(q.wmctrlTrips), "", "≤ 2 per query",
                    verdict(q.oursTrips <= 2 && q.oursTripsByClock < 2.5)});
    }
    auto waitRows = [&](const WaitResult& ours, const WaitResult& xdotool) {
        const std::string span = format("2. waiting %.0f s, 99 other windows", ours.seconds);
        const bool both = ours.ranThrough && xdotool.ranThrough;
        if (!both) {
            print(out, {span, ours.ranThrough ? "" : "ended early", "", xdotool.ranThrough ? "" : "ended early", "",
                        "", "", "**not measured**"});
            return;
        }
        const double perMinute = 60.0 / ours.seconds;
        print(out, {span + ": own CPU", format("%.3f s", ours.cpuSeconds), "", format("%.2f s", xdotool.cpuSeconds),
                    "", "", "< 0.1 s a minute", verdict(ours.cpuSeconds * perMinute < 0.1)});
        auto wakeups = [](const WaitResult& w) {
            return format("%.2f /s (blocked %.0f /s)", w.wakeupsPerSecond, w.switchesPerSecond);
        };
        print(out, {"2. … wake-ups from idle (and blocking waits)", wakeups(ours), "", wakeups(xdotool), "", "",
                    "about 1 /s", verdict(ours.wakeupsPerSecond < 1.5)});
        print(out, {"2. … the X server's CPU meanwhile", format("%.3f s", ours.serverCpuSeconds), "",
                    format("%.2f s", xdotool.serverCpuSeconds), "", "", "", ""});
    };
    waitRows(report.oursWait, report.xdotoolWait);
    const double oursPeakMb = static_cast<double>(report.oursWait.peakResidentKb) / 1024;
    print(out, {"3. peak resident memory while waiting (VmHWM)", format("%.1f MB", oursPeakMb), "",
                format("%.1f MB", static_cast<double>(report.xdotoolWait.peakResidentKb) / 1024), "",
                format("%.1f MB", static_cast<double>(report.xmessagePeakKb) / 1024), "< 7 MB",
                verdict(report.oursWait.peakResidentKb > 0 && oursPeakMb < 7)});
    const StartupResult& ours = report.oursStartup;
    const StartupResult& xm = report.xmessageStartup;
    print(out, {format("4. start-up: fork to window mapped (median of %d)", ours.runs), format("%.1f ms", ours.mappedMs),
                "", "", "", format("%.1f ms", xm.mappedMs), "no worse than xmessage",
                verdict(ours.mappedMs <= xm.mappedMs)});
    auto extents = [](const StartupResult& r) {
        return r.extentsAnsweredMs ? format(", decorations told %.1f", *r.extentsAnsweredMs) : std::string();
    };
    print(out, {"4. … of which: window created at", format("%.1f ms%s", ours.createdMs, extents(ours).c_str()), "", "",
                "", format("%.1f ms%s", xm.createdMs, extents(xm).c_str()), "", ""});

    out << "\nAll rows come from one run on one private X server, `Xvfb -displayfd FD -screen 0 1024x768x24 "
           "-nolisten tcp -noreset` (display "
        << report.display
        << "), managed by `openbox --sm-disable`; the other windows are mapped top-level windows titled "
           "\"Program N\" (99 of them in rows 2-4). Columns:\n"
        << "- ours: row 1 `WinQuerySwitchList` of the window layer in the bench process (every entry "
           "copied), Google Benchmark median of 5 repetitions; rows 2-4 `"
        << shellWords(report.utility) << "`\n"
        << "- naive: the same query and answer, each request sent only after the previous reply came\n"
        << "- xdotool: row 1 `" << shellWords(report.xdotoolSearch) << "`, rows 2-3 `"
        << shellWords(report.xdotoolSync) << "`\n"
        << "- wmctrl: `" << shellWords(report.wmctrl) << "`\n"
        << "- xmessage: `" << shellWords(report.xmessage) << "`\n"
        << "\nHow: programs in row 1 are timed from fork to exit, median of up to " << report.processRuns
        << " runs (at least 3, fewer than " << report.processRuns << " only when they take over 10 s together: "
        << runsNote(report) << "). "
        << "Round trips are counted by an X protocol proxy between client and server: one each time the server's "
           "bytes reach a client that has spoken since it last heard from the server. For ours and naive the proxy "
           "holds the server's bytes back "
        << format("%.0f", report.countLatencyMs)
        << " ms, so that a long batch of requests cannot overlap its first replies; \"by clock\" is the time "
           "a query gains when "
        << format("%.0f", report.clockLatencyMs)
        << " ms are held back, divided by that latency. The other programs wait for each reply, so their whole "
           "runs (connection set-up included) are counted with nothing held back. "
           "Row 2: CPU is utime+stime from /proc/PID/stat over the span that follows 3 s of settling, the X "
           "server's (Xvfb's) in the same span beside it; a wake-up from idle is a 20 ms period in which the "
           "process ran (/proc/PID/task/*/schedstat) after one in which it did not; blocking waits are "
           "voluntary_ctxt_switches of /proc/PID/task/*/status. Row 3: VmHWM of /proc/PID/status at the end "
           "of that span (xmessage: 3 s after its start). Row 4: from fork to the MapNotify, seen on the root, "
           "of the window manager's frame around the window with the program's title; \"decorations told\" "
           "is when the manager set _NET_FRAME_EXTENTS on the window.\n";
}

}  // namespace bench
