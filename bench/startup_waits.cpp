// startup_waits.cpp - start through the proxy, watch for the map, then read the window's pixels
// until they are the settled ones.
#include "bench/startup_waits.h"

#include "bench/median.h"
#include "bench/program.h"
#include "pm/x11/xcb_ptr.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures how many waits on the server, and how much time, a program needs until its window is
// mapped and then fully drawn. An undelayed run first records a hash of the finished window; each
// later run, slowed by the proxy, is polled until its window hashes the same. The program talks
// through the proxy, while the pixels are read over a direct connection, so that looking is
// neither slowed nor counted. Medians per delay become table rows, judged against these inclusive
// limits.
constexpr int kMappedWaitsTarget = 3;
constexpr int kDrawnWaitsTarget = 4;
// Long enough for a program over the slowest link measured to have drawn everything.
constexpr auto kSettle = 1500ms;
// Both limits run from the start of the program: the one for the map and the one for the settled
// look.
constexpr auto kGiveUp = 20s;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What `window` shows, as a hash of its pixels; nullopt while it cannot be read (not viewable).
std::optional<size_t> looks(xcb_connection_t* c, xcb_window_t window) {
    // The size comes first because the image request needs it; this costs two round trips per
    // look, on the caller's connection.
    auto geometry = pm::x11::reply<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, window), xcb_get_geometry_reply);
    if (!geometry) return std::nullopt;
    auto image = pm::x11::reply<xcb_get_image_reply_t>(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        xcb_get_image_reply);
    if (!image) return std::nullopt;
    const std::string_view pixels{reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                                  static_cast<size_t>(xcb_get_image_data_length(image.get()))};
    // The size is mixed in so that equal bytes in another shape differ: 200 by 100 adds 200 *
    // 65536 + 100 = 13107300. Widening the width first keeps the shift out of int.
    return std::hash<std::string_view>{}(pixels) ^ (size_t{geometry->width} << 16 | geometry->height);
}

// The drawn fields stay 0 in the run that records the settled look, so that run must not enter a
// median.
struct Run {
    double mappedWaits = 0, drawnWaits = 0, mappedMs = 0, drawnMs = 0;
};

// One start through the proxy; with no `settled` look given, the look it settles at is kept there.
Run runOnce(const std::string& display, XProxy& proxy, MapWatch& watch, const Subject& subject,
            std::optional<size_t>& settled) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> looking(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) throw std::runtime_error("cannot connect to " + display);
    watch.reset();
    // The count is read before the fork, so the difference holds this program's whole
    // conversation: from 40 to 44 is 4 turns, which waits() reports as 3.
    const uint64_t before = proxy.roundTrips();
    // The connection's set-up is one turn of the conversation before any request.
    auto waits = [&] { return static_cast<double>(proxy.roundTrips() - before) - 1; };
    const auto started = Clock::now();
    Program program(subject.argv, proxy.display());
    const auto mapped = watch.waitMapped(*subject.windowTitle, started, kGiveUp);
    if (!mapped) throw std::runtime_error("no window \"" + *subject.windowTitle + "\" from " + subject.argv[0]);
    Run run;
    // Read as soon as the map is known; later, the trips made for drawing would be counted too.
    run.mappedWaits = waits();
    run.mappedMs = milliseconds(mapped->mapped);
    if (!settled) {
        // With no look to compare against yet, only a fixed pause can tell that drawing is over.
        std::this_thread::sleep_for(kSettle);
        settled = looks(c, mapped->window);
        if (!settled) throw std::runtime_error("cannot read the window of " + subject.argv[0]);
    } else {
        for (;;) {
            const auto look = looks(c, mapped->window);
            const auto at = Clock::now();
            // An unreadable window gives nullopt, which never equals the recorded look, so polling
            // goes on. The time was taken after the pixels were read, so drawnMs includes that
            // read.
            if (look == settled) {
                run.drawnWaits = waits();
                run.drawnMs = milliseconds(at - started);
                break;
            }
            if (at - started > kGiveUp) throw std::runtime_error(subject.argv[0] + " never showed its settled look");
            std::this_thread::sleep_for(1ms);
        }
    }
    // On return the Program destructor kills and reaps the child, so the caller's settle() runs
    // with the program already gone.
    return run;
}

// Each run on `display`, then `settle()` until the desktop is as before it.
std::vector<StartupWaits> measure(const std::string& manager, const std::string& display,
                                  const std::function<void()>& settle, XProxy& proxy, MapWatch& watch,
                                  const Subject& subject, const std::vector<int>& delaysMs, int runs) {
    // runOnce dereferences the title without a check of its own.
    if (!subject.windowTitle) throw std::runtime_error(subject.argv[0] + " has no window to watch");
    std::optional<size_t> settled;
    proxy.setLatency(0ms);
    proxy.setRequestLatency(0ms);
    // The reference run goes undelayed, so that kSettle is ample, and its figures are dropped.
    // Every delay is then compared with this one look, so the program must draw the same pixels
    // each time.
    runOnce(display, proxy, watch, subject, settled);
    settle();
    std::vector<StartupWaits> results;
    for (const int delay : delaysMs) {
        // Both directions are held back, so one wait on the server costs about twice the delay: 50
        // ms each way makes 100 ms.
        proxy.setLatency(std::chrono::milliseconds(delay));
        proxy.setRequestLatency(std::chrono::milliseconds(delay));
        std::vector<double> mappedWaits, drawnWaits, mappedMs, drawnMs;
        for (int i = 0; i < runs; ++i) {
            const Run run = runOnce(display, proxy, watch, subject, settled);
            settle();
            mappedWaits.push_back(run.mappedWaits);
            drawnWaits.push_back(run.drawnWaits);
            mappedMs.push_back(run.mappedMs);
            drawnMs.push_back(run.drawnMs);
        }
        results.push_back(
            {manager, delay, runs, median(mappedWaits), median(drawnWaits), median(mappedMs), median(drawnMs)});
    }
    // The proxy outlives this call, so its next user finds it without delay.
    proxy.setLatency(0ms);
    proxy.setRequestLatency(0ms);
    return results;
}

}  // namespace

std::vector<StartupWaits> measureStartupWaits(Desktop& desktop, XProxy& proxy, MapWatch& watch,
                                              const Subject& subject, const std::vector<int>& delaysMs, int runs) {
    // The manager may still be handling the vanished window when a run ends; waiting keeps that
    // work out of the next run.
    return measure(desktop.managerName(), desktop.display(), [&] { desktop.waitSettled(); }, proxy, watch, subject,
                   delaysMs, runs);
}

std::vector<StartupWaits> measureStartupWaitsBare(const std::string& display, XProxy& proxy, MapWatch& watch,
                                                  const Subject& subject, const std::vector<int>& delaysMs, int runs) {
    // A program's windows go with it: nothing to wait for.
    return measure("no manager", display, [] {}, proxy, watch, subject, delaysMs, runs);
}

void printStartupWaits(std::ostream& out, const std::vector<StartupWaits>& ours,
                       const std::vector<StartupWaits>& xmessage) {
    char line[512];
    for (size_t i = 0; i < ours.size(); ++i) {
        const StartupWaits& o = ours[i];
        // The two lists are paired by index, so both must hold the same desktops and delays in the
        // same order; where xmessage's is shorter, its cell stays empty.
        const StartupWaits* x = i < xmessage.size() ? &xmessage[i] : nullptr;
        // Both medians must be within their limits: 3 and 4 waits print "met", 3 and 5 print
        // "missed".
        std::snprintf(line, sizeof line,
                      "| 7. start-up, %s, through a link %d ms slow each way: waits until mapped, drawn (median of "
                      "%d) | %.0f, %.0f |  |  |  |  | %s | mapped ≤ %d, drawn ≤ %d | %s |\n",
                      o.manager.c_str(), o.delayMs, o.runs, o.mappedWaits, o.drawnWaits,
                      x ? (std::to_string(static_cast<int>(x->mappedWaits)) + ", " +
                           std::to_string(static_cast<int>(x->drawnWaits)))
                              .c_str()
                        : "",
                      kMappedWaitsTarget, kDrawnWaitsTarget,
                      o.mappedWaits <= kMappedWaitsTarget && o.drawnWaits <= kDrawnWaitsTarget ? "met" : "**missed**");
        out << line;
        // Adding 0.5 before the cast rounds to the nearest millisecond, 12.6 to 13, in line with
        // the %.0f used for ours.
        std::snprintf(line, sizeof line, "| 7. … fork to mapped, to drawn | %.0f ms, %.0f ms |  |  |  |  | %s |  |  |\n",
                      o.mappedMs, o.drawnMs,
                      x ? (std::to_string(static_cast<int>(x->mappedMs + 0.5)) + " ms, " +
                           std::to_string(static_cast<int>(x->drawnMs + 0.5)) + " ms")
                              .c_str()
                        : "");
        out << line;
    }
}

}  // namespace bench
