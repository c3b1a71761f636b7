// table.cpp - one row per measure, one column per program, the target and whether it is met.
#include "bench/table.h"

#include "bench/program.h"
#include "bench/startup_waits.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

// Declared ahead of its definition because the printf attribute goes on a declaration: the
// compiler then checks the arguments of each call against its pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Builds one cell's text in a fixed buffer. vsnprintf never writes past it, so a text over 255
// bytes is cut rather than overflowing; signs such as µ or ≤ take more than one byte of that.
// Arguments pass through C varargs, so a std::string has to be handed over with c_str().
std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// Picks unit and decimals by size so that short and long times both stay readable: 640 gives "640
// µs", 1234 gives "1.23 ms" and 45678 gives "45.7 ms". The limits are tested before rounding.
std::string duration(double microseconds) {
    if (microseconds < 1000) return format("%.0f µs", microseconds);
    if (microseconds < 10000) return format("%.2f ms", microseconds / 1000);
    return format("%.1f ms", microseconds / 1000);
}

// Goes through to_string, which takes the 64-bit value without needing a printf conversion of
// matching width.
std::string count(uint64_t n) { return std::to_string(n); }
std::string verdict(bool met) { return met ? "met" : "**missed**"; }

// One table line, filled by position in most places, so the order of the fields must stay that of
// the header in printTable and of the output in print. An empty string leaves its cell blank,
// which is how a program without a figure, or a row without a target, is shown.
struct Row {
    std::string measure, ours, floor, naive, xdotool, wmctrl, xmessage, target, result;
};

// Tells how many runs stand behind each xdotool and wmctrl figure, for the notes under the table.
// The separator goes in front of each entry but the first; with no queries the result is empty.
std::string runsNote(const Report& report) {
    std::string note;
    for (const QueryResult& q : report.queries) {
        if (!note.empty()) note += ", ";
        note += format("%d windows: xdotool %d, wmctrl %d", q.windows, q.xdotoolRuns, q.wmctrlRuns);
    }
    return note;
}

// Writes the cells as they are, with no escaping: a "|" or a line break inside a text would shift
// the columns or end the table.
void print(std::ostream& out, const Row& r) {
    out << "| " << r.measure << " | " << r.ours << " | " << r.floor << " | " << r.naive << " | " << r.xdotool
        << " | " << r.wmctrl << " | " << r.xmessage << " | " << r.target << " | " << r.result << " |\n";
}

// Takes kilobytes as /proc reports them, 1024 to the megabyte: 5120 becomes "5.0 MB". The cast
// comes first so that the fraction survives the division.
std::string megabytes(uint64_t kb) { return format("%.1f MB", static_cast<double>(kb) / 1024); }

// Ours against the floor (within 1.25 times its time, from 99 windows on): the first look, which
// reads what the floor reads; later looks and naive beside it. (How much faster than naive is
// told, not judged: the floor, the fastest any client can be, is itself only 3 to 7 times faster.)
Row timeRow(const std::string& measure, const QueryResult& q) {
    // Both ratios become 0 when their divisor is 0, so no infinity is printed. With a floor of 400
    // µs, a first look of 480 and naive at 2400, they are 1.20 and 5.0.
    const double ofFloor = q.floorUs > 0 ? q.oursFirstUs / q.floorUs : 0;
    const double speedUp = q.oursFirstUs > 0 ? q.naiveUs / q.oursFirstUs : 0;
    // The temporaries behind the c_str() calls live until the whole initialiser is done, so their
    // pointers stay valid inside format. When the other programs were not measured for this query,
    // their cells stay blank instead of showing a zero time.
    Row row{measure, format("%s (later %s)", duration(q.oursFirstUs).c_str(), duration(q.oursUs).c_str()),
            duration(q.floorUs), duration(q.naiveUs), q.othersMeasured ? duration(q.xdotoolUs) : "",
            q.othersMeasured ? duration(q.wmctrlUs) : "", "", "", ""};
    row.result = format("first look %.2f× floor (%.1f× faster than naive); later looks %.2f× floor", ofFloor,
                        speedUp, q.floorUs > 0 ? q.oursUs / q.floorUs : 0);
    // Below 99 windows the ratios are printed without target or verdict. From there on exactly
    // 1.25 still counts as met, and the unrounded ratio is judged, so 1.254 prints as 1.25 and
    // misses.
    if (q.windows >= 99) {
        row.target = "first look ≤ 1.25× floor";
        row.result += ": " + verdict(ofFloor <= 1.25);
    }
    // Added after any verdict and independent of it, so a fast but differing answer shows up in
    // the rows that have no target too.
    if (!q.answersAgree) row.result += "; **ours and naive disagree**";
    return row;
}

// Judges three figures against `most`: the counted trips of later looks, and the clock's estimate
// for later and for first looks. The counted first look is shown but not judged. An estimate from
// timing is seldom a whole number, hence the half trip of slack: with a limit of 2, 2.4 passes and
// 2.5 does not. The counted figure gets no slack and is judged before rounding.
Row tripsRow(const std::string& measure, const QueryResult& q, int most) {
    return {measure,
            format("%.0f (by clock %.1f); first look %s (by clock %.1f)", q.oursTrips, q.oursTripsByClock,
                   count(q.oursFirstTrips).c_str(), q.oursFirstTripsByClock),
            count(q.floorTrips),
            count(q.naiveTrips),
            q.othersMeasured ? count(q.xdotoolTrips) : "",
            q.othersMeasured ? count(q.wmctrlTrips) : "",
            "",
            format("≤ %d per query", most),
            verdict(q.oursTrips <= most && q.oursTripsByClock < most + 0.5 && q.oursFirstTripsByClock < most + 0.5)};
}

}  // namespace

// Row 6: a bus that never answers costs the start-up nothing; however the copies are started,
// the fax window gets one command.
void printRow6(std::ostream& out, const Report& report) {
    // The ordinary start-up serves as the reference, so the silent bus is judged by the difference
    // between two measurements and not by a fixed time.
    const StartupResult& normal = report.oursStartup;
    // Without this measurement its row is left out altogether; the rows for the two copies do not
    // depend on it.
    if (report.silentBusStartup) {
        const StartupResult& silent = *report.silentBusStartup;
        // With 40.0 ms on the session's bus and 62.5 ms on the silent one, the result reads "+22.5
        // ms" and is met, since the limit is 90 ms. The sign is printed always, so a faster silent
        // run shows a minus.
        print(out, {format("6. start-up, a session bus that never answers: fork to window mapped (median of %d)",
                           silent.runs),
                    format("%.1f ms", silent.mappedMs), "", "", "", "", "", "as with the session's bus (+ 50 ms)",
                    format("%+.1f ms against the session's bus (%.1f ms): ", silent.mappedMs - normal.mappedMs,
                           normal.mappedMs) +
                        verdict(silent.mappedMs <= normal.mappedMs + 50)});
    }
    for (const CopiesResult& c : report.copies) {
        // The exit statuses are joined in the order they are stored, giving "1, 1" when both
        // copies ended with 1.
        std::string statuses;
        for (const int s : c.statuses) statuses += (statuses.empty() ? "" : ", ") + std::to_string(s);
        // One command alone is not enough: the vector comparison also needs exactly two statuses,
        // both 1, so a missing or different status misses the target.
        print(out, {format("6. two copies started %d ms apart: commands 119 at the fax window (exit statuses)",
                           c.apartMs),
                    format("%d (%s)", c.commands, statuses.c_str()), "", "", "", "", "", "1 (1, 1)",
                    verdict(c.commands == 1 && c.statuses == std::vector<int>{1, 1})});
    }
}

// Row 8: a busy desktop costs what a quiet one does; a wmctrl loop beside it.
void printRow8(std::ostream& out, const Report& report) {
    // The busy-desktop measurement is optional, and a full table without it simply has no row 8.
    if (!report.busy) return;
    const BusyResult& b = *report.busy;
    const std::string desktop = format("8. %d other windows", b.windows);
    const std::string busy = format("8. … %d of them renaming (%.0f renames /s)", b.renaming, b.renamesPerSecond);
    // Scales CPU time to a minute so that the limits hold for any length of span: 0.03 s over 30 s
    // becomes 0.06 s a minute. A span of zero gives 0 instead of a division by zero.
    auto perMinute = [](const WaitResult& w) { return w.seconds > 0 ? w.cpuSeconds * 60.0 / w.seconds : 0; };
    auto cpu = [&](const WaitResult& w) { return format("%.3f s a minute", perMinute(w)); };
    // The blocking waits lead here and the wake-ups from idle stand in brackets, the reverse of
    // the cells in row 2, because this row's target is set on the blocking waits.
    auto wakeups = [](const WaitResult& w) {
        return format("%.1f /s (from idle %.1f /s)", w.switchesPerSecond, w.wakeupsPerSecond);
    };
    // Both halves are needed, since the point is their comparison. If either ended early, one row
    // says so and none of the figures is judged.
    if (!b.quiet.ranThrough || !b.busy.ranThrough) {
        print(out, {desktop, "ended early", "", "", "", "", "", "", "**not measured**"});
        return;
    }
    print(out, {desktop + ", quiet: own CPU", cpu(b.quiet), "", "", "", "", "", "≤ 0.06 s a minute",
                verdict(perMinute(b.quiet) <= 0.06)});
    print(out, {"8. … quiet: blocking waits (wake-ups)", wakeups(b.quiet), "", "", "", "", "", "", ""});
    // A wmctrl loop that failed only changes its own cell; our verdict does not depend on it. The
    // busy desktop is allowed 0.15 s a minute where the quiet one is allowed 0.06.
    print(out, {busy + ": own CPU", cpu(b.busy), "", "", "", b.wmctrl.ranThrough ? cpu(b.wmctrl) : "failed", "",
                "≤ 0.15 s a minute", verdict(perMinute(b.busy) <= 0.15)});
    print(out, {"8. … busy: blocking waits (wake-ups)", wakeups(b.busy), "", "", "",
                format("%.1f /s", b.wmctrl.switchesPerSecond), "", "≤ 10 /s", verdict(b.busy.switchesPerSecond <= 10)});
    // Plain seconds over the measured span, not scaled to a minute like our own CPU above, and
    // given for information without a target.
    print(out, {"8. … busy: the X server's CPU meanwhile", format("%.3f s", b.busy.serverCpuSeconds), "", "", "", "", "",
                "", ""});
}

// Writes the header, then either a single row group with its own short note and an early return,
// or the full table with the long notes. The row 8 switch is tested first, so it wins if both are
// set. Nothing is measured here; all figures come from `report`.
void printTable(std::ostream& out, const Report& report) {
    // Nine columns in the order in which print writes the fields of Row; a column added here has
    // to be added there and in each initialiser. The colons align the figures to the right.
    out << "| Measure | ours | floor | naive | xdotool | wmctrl | xmessage | Target | Result |\n"
        << "|---|--:|--:|--:|--:|--:|--:|---|---|\n";
    if (report.onlyRow8) {
        printRow8(out, report);
        // The length of the span is known only from the busy result, so a question mark stands in
        // when there is none and the note can still be written.
        out << "\nRow 8 alone (`perf_table --rows 8`), on a private Xvfb with openbox (display " << report.display
            << "): `" << shellWords(report.utility) << "` waiting (its window on screen, 3 s of settling, then the "
            << (report.busy ? format("%.0f", report.busy->quiet.seconds) : std::string("?"))
            << " s measured) with the other windows quiet, then again while a thread of the bench renames the first "
               "of them 10 times a second from a connection of its own (_NET_WM_NAME and WM_NAME each time; openbox "
               "adds its two visible names); then `"
            << shellWords(report.wmctrl)
            << "` run once a second on the busy desktop for as long. CPU: utime+stime from /proc/PID/stat (wmctrl: "
               "the rusage of its ended runs); blocking waits: voluntary context switches, every time it blocked "
               "(wmctrl: of its runs); from idle: 20 ms samples of its run time in which it ran after one in which "
               "it did not.\n";
        return;
    }
    if (report.onlyRow6) {
        printRow6(out, report);
        out << "\nRow 6 alone (`perf_table --rows 6`), on a private Xvfb with openbox (display " << report.display
            << "): `" << shellWords(report.utility)
            << "` started in turns with the session's bus and with DBUS_SESSION_BUS_ADDRESS naming a socket that "
               "takes connections and never answers (a stopped daemon), timed from fork to the MapNotify of its "
               "frame; then two copies started together or apart while no fax window exists, a window titled "
               "\"Orvalent - Fax Window\" made 1 s after the second, and the WM_COMMAND 119 posts it received "
               "counted once both copies ended.\n";
        return;
    }
    // Two passes over the same queries, so that all the times stand together and all the round
    // trips follow, instead of alternating by window count.
    for (const QueryResult& q : report.queries)
        print(out, timeRow(format("1. one switch-list query, %d other windows: time", q.windows), q));
    for (const QueryResult& q : report.queries)
        print(out, tripsRow(format("1. … %d other windows: X round trips", q.windows), q, 2));
    // With no client list to read, the query has to walk the window tree, which takes one more
    // step: the limit is 3 round trips here against 2 above.
    if (report.fallback) {
        const QueryResult& q = *report.fallback;
        // The manager's own windows can turn up in the list. With 99 windows made and 101 listed
        // the row says "(101 listed with twm's own)"; equal numbers add nothing.
        const std::string listed = q.listed != q.windows ? format(" (%d listed with twm's own)", q.listed) : "";
        print(out, timeRow(format("1b. no client list (twm), %d other windows%s: time", q.windows, listed.c_str()), q));
        print(out, tripsRow(format("1b. … %d other windows: X round trips", q.windows), q, 3));
    }
    // Prints the rows for one pair of waiting runs. The two are shown side by side, so both must
    // have lasted the whole span.
    auto waitRows = [&](const WaitResult& ours, const WaitResult& xdotool) {
        const std::string span = format("2. waiting %.0f s, 99 other windows", ours.seconds);
        const bool both = ours.ranThrough && xdotool.ranThrough;
        if (!both) {
            // Marks the program that ended early and leaves the other's cell blank; returning here
            // keeps the figures of a cut-short run from being scaled or judged below.
            print(out, {span, ours.ranThrough ? "" : "ended early", "", "", xdotool.ranThrough ? "" : "ended early",
                        "", "", "", "**not measured**"});
            return;
        }
        const double perMinute = 60.0 / ours.seconds;
        // Our cell holds the seconds as measured, while the result holds them per minute, and that
        // is what is judged: 0.02 s over 30 s reads "0.040 s a minute" and is met.
        print(out, {span + ": own CPU", format("%.3f s", ours.cpuSeconds), "", "",
                    format("%.2f s", xdotool.cpuSeconds), "", "", "≤ 0.06 s a minute",
                    format("%.3f s a minute: ", ours.cpuSeconds * perMinute) +
                        verdict(ours.cpuSeconds * perMinute <= 0.06)});
        auto wakeups = [](const WaitResult& w) {
            return format("%.2f /s (blocked %.0f /s)", w.wakeupsPerSecond, w.switchesPerSecond);
        };
        // "About 1" is judged as below 1.5 a second, which leaves room for an occasional extra
        // wake-up beside a once-a-second look.
        print(out, {"2. … wake-ups from idle (and blocking waits)", wakeups(ours), "", "", wakeups(xdotool), "", "",
                    "about 1 /s", verdict(ours.wakeupsPerSecond < 1.5)});
        // Turns the rate back into a total before dividing by the looks: 4 waits a second over 30
        // s with 30 looks give 4.0. With no looks the figure is 0, and the verdict below asks for
        // at least one, so that 0 cannot pass as a good result.
        const double blockedPerLook = ours.looks > 0 ? ours.switchesPerSecond * ours.seconds / ours.looks : 0;
        print(out, {"2. … blocking waits per look at the switch list",
                    format("%.1f (%.0f looks)", blockedPerLook, ours.looks), "", "", "", "", "", "≤ 5",
                    verdict(ours.looks > 0 && blockedPerLook <= 5)});
        print(out, {"2. … the X server's CPU meanwhile", format("%.3f s", ours.serverCpuSeconds), "", "",
                    format("%.2f s", xdotool.serverCpuSeconds), "", "", "", ""});
    };
    waitRows(report.oursWait, report.xdotoolWait);
    // Memory for ours and xdotool belongs to the same waiting runs as row 2; xmessage has no
    // waiting run in the report, so its memory is a field of its own.
    const MemoryUse& oursMemory = report.oursWait.memory;
    const MemoryUse& xdotoolMemory = report.xdotoolWait.memory;
    const MemoryUse& xmessageMemory = report.xmessageMemory;
    const double oursPeakMb = static_cast<double>(oursMemory.peakResidentKb) / 1024;
    // A peak of 0 does not count as met, though it is below the limit. The exact value is judged:
    // 7167 kB prints as "7.0 MB" and still passes, 7168 does not.
    print(out, {"3. memory while waiting: peak resident (VmHWM)", megabytes(oursMemory.peakResidentKb), "", "",
                megabytes(xdotoolMemory.peakResidentKb), "", megabytes(xmessageMemory.peakResidentKb), "< 7 MB",
                verdict(oursMemory.peakResidentKb > 0 && oursPeakMb < 7)});
    print(out, {"3. … proportional (Pss)", megabytes(oursMemory.proportionalKb), "", "",
                megabytes(xdotoolMemory.proportionalKb), "", megabytes(xmessageMemory.proportionalKb), "", ""});
    print(out, {"3. … private, anonymous", megabytes(oursMemory.anonymousKb), "", "",
                megabytes(xdotoolMemory.anonymousKb), "", megabytes(xmessageMemory.anonymousKb), "", ""});
    const StartupResult& ours = report.oursStartup;
    const StartupResult& xm = report.xmessageStartup;
    // Compared with xmessage's median from the same report rather than with a fixed time, so the
    // target moves with the machine. A tie counts as met.
    print(out, {format("4. start-up: fork to window mapped (median of %d)", ours.runs), format("%.1f ms", ours.mappedMs),
                "", "", "", "", format("%.1f ms", xm.mappedMs), "no worse than xmessage",
                verdict(ours.mappedMs <= xm.mappedMs)});
    // Not each start-up has a time for this, so the addition is optional: it gives ", decorations
    // told 31.2" or nothing at all.
    auto extents = [](const StartupResult& r) {
        return r.extentsAnsweredMs ? format(", decorations told %.1f", *r.extentsAnsweredMs) : std::string();
    };
    print(out, {"4. … of which: window created at", format("%.1f ms%s", ours.createdMs, extents(ours).c_str()), "", "",
                "", "", format("%.1f ms%s", xm.createdMs, extents(xm).c_str()), "", ""});
    // What a screen reader's user pays: the same measurements with the desktop's accessibility on.
    if (report.accessibleMemory && report.accessibleStartup) {
        const MemoryUse& on = *report.accessibleMemory;
        // Both values are converted before subtracting because they are unsigned: with
        // accessibility on using less than off, the difference would otherwise wrap to a huge
        // number. 6144 against 5120 gives "+1.0 MB against off".
        const auto more = [](uint64_t onKb, uint64_t offKb) {
            return format("%+.1f MB against off", (static_cast<double>(onKb) - static_cast<double>(offKb)) / 1024);
        };
        print(out, {"5. accessibility on (AT-SPI): peak resident (VmHWM)", megabytes(on.peakResidentKb), "", "", "", "",
                    "", "", more(on.peakResidentKb, oursMemory.peakResidentKb)});
        print(out, {"5. … proportional (Pss)", megabytes(on.proportionalKb), "", "", "", "", "", "",
                    more(on.proportionalKb, oursMemory.proportionalKb)});
        print(out, {"5. … private, anonymous", megabytes(on.anonymousKb), "", "", "", "", "", "",
                    more(on.anonymousKb, oursMemory.anonymousKb)});
        // Set against the row 4 start-up, as the memory rows are set against row 3. These rows
        // show a cost and carry no verdict.
        const StartupResult& onStart = *report.accessibleStartup;
        print(out, {format("5. … start-up: fork to window mapped (median of %d)", onStart.runs),
                    format("%.1f ms", onStart.mappedMs), "", "", "", "", "", "",
                    format("%+.1f ms against off", onStart.mappedMs - ours.mappedMs)});
    }
    // Rows 6 to 8 close the table and must come before the notes: the blank line that starts the
    // notes ends the Markdown table.
    printRow6(out, report);
    printStartupWaits(out, report.oursWaits, report.xmessageWaits);
    printRow8(out, report);

    // The notes mix fixed wording with values from the report. Run counts, latencies and command
    // lines follow the measurement by themselves; the server options, settling times and sampling
    // periods are plain text and have to be changed by hand when the bench changes.
    out << "\nAll rows come from one run. Rows 1 and 2-4: one private X server, `Xvfb -displayfd FD -screen 0 "
           "1024x768x24 -nolisten tcp -noreset` (display "
        << report.display
        << "), managed by `openbox --sm-disable`; row 1b: a second such server managed by `twm`, whose "
           "twmrc (the desktop table's, in its HOME) places each window at once (`UsePPosition \"on\"`, `RandomPlacement "
           "\"on\"`, fonts `\"fixed\"`). The other windows are mapped top-level windows titled \"Program N\" "
           "(99 of them in rows 1b-4). Columns:\n"
        << "- ours: rows 1 and 1b `WinQuerySwitchList` of the window layer in the bench process (every entry "
           "copied): the first look of a session (median of " << report.firstLooks
        << " sessions, each joined untimed), which reads every window; in brackets later looks, which read "
           "only what changed since (here nothing), Google Benchmark median of 5 repetitions; rows 2-4 `"
        << shellWords(report.utility) << "` (row 2 with PM_DEBUG=1, which tells each look at the switch list)\n"
        << "- floor: the same requests made by the smallest client: plain XCB on its own connection, every "
           "request of a step in flight at once, each reply looked at where XCB put it and freed, nothing "
           "copied or kept, on a connection just made: ours' first looks and the floor's queries are taken in "
           "turns, each on a connection of its own, medians. With openbox: the manager's list, then _NET_WM_NAME, "
           "WM_NAME, _NET_WM_STATE and _NET_WM_PID "
           "of every listed window. With twm: the root's children; WM_STATE and the children of each; then the "
           "four properties of each client and WM_STATE with the four of each child of the others\n"
        << "- naive: the same query and answer, each request sent only after the previous reply came\n"
        << "- xdotool: row 1 `" << shellWords(report.xdotoolSearch) << "`, rows 2-3 `"
        << shellWords(report.xdotoolSync) << "`\n"
        << "- wmctrl: `" << shellWords(report.wmctrl) << "`\n"
        << "- xmessage: `" << shellWords(report.xmessage) << "`\n"
        << "\nHow: programs in row 1 are timed from fork to exit, median of up to " << report.processRuns
        << " runs (at least 3, fewer than " << report.processRuns << " only when they take over 10 s together: "
        << runsNote(report) << "). "
        << "Round trips are counted by an X protocol proxy between client and server: one each time the server's "
           "bytes reach a client that has spoken since it last heard from the server (a client still writing a "
           "long batch when the first replies come back is counted again). For ours, the floor and "
           "naive the proxy holds the server's bytes back "
        << format("%.0f", report.countLatencyMs)
        << " ms, so that a long batch of requests cannot overlap its first replies; \"by clock\" is the time "
           "a query gains when "
        << format("%.0f", report.clockLatencyMs)
        << " ms are held back, divided by that latency (for first looks: medians of sessions of their own). "
           "The other programs wait for each reply, so their whole "
           "runs (connection set-up included) are counted with nothing held back. "
           "Row 2: CPU is utime+stime from /proc/PID/stat over the span that follows 3 s of settling, the X "
           "server's (Xvfb's) in the same span beside it; a wake-up from idle is a 20 ms period in which the "
           "process ran (/proc/PID/task/*/schedstat) after one in which it did not; blocking waits are "
           "voluntary_ctxt_switches of /proc/PID/task/*/status, per look the ones of the span divided by the "
           "looks the utility told in it. Row 3: VmHWM of /proc/PID/status, Pss and Anonymous of "
           "/proc/PID/smaps_rollup, at the end of that span (xmessage: 3 s after its start). Row 4: from fork to "
           "the MapNotify, seen on the root, of the window manager's frame around the window with the program's "
           "title; \"decorations told\" is when the manager set _NET_FRAME_EXTENTS on the window.";
    // Continues the paragraph above, hence the leading space and no line break before it; the line
    // break that ends the paragraph follows in either case.
    if (report.accessibleMemory)
        out << " Rows 2-5 ran with a session bus (`dbus-run-session`) and at-spi2-core's accessibility bus "
               "launcher, its settings in memory (GSETTINGS_BACKEND=memory): rows 2-4 with the switch off "
               "(org.a11y.Status IsEnabled false, as on most desktops), row 5 with it on (IsEnabled true; the "
               "registry started by the accessibility bus at the first run), measured as rows 3 and 4.";
    out << "\n";
}

}  // namespace bench
