// perf_table.cpp - measures the utility and its layer against the programs one would use
// instead, all on one private desktop in one run, and prints the table.
//
//   perf_table --utility build/vesk2 [--wait-seconds 60] [--runs 15] [--startup-runs 9]
//              [--chart query-times.svg] [--rows 6|7|8]
//
// --rows 6 measures row 6 alone (start-up with a bus that never answers, copies started twice);
// --rows 7 row 7 alone (start-up's waits on the server over a slow link, xmessage beside);
// --rows 8 row 8 alone (a busy desktop: 40 windows, 20 renaming 10 times a second).
#include "bench/accessibility.h"
#include "bench/busy_desktop.h"
#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/one_copy_measures.h"
#include "bench/process_measures.h"
#include "bench/query_measures.h"
#include "bench/startup_waits.h"
#include "bench/chart.h"
#include "bench/table.h"
#include "bench/x_proxy.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kFaxTitle = "Orvalent - Fax Window";
constexpr const char* kUtilityTitle = "Orvalent Auto Receive";

struct Options {
    std::string utility;
    int waitSeconds = 60;
    int processRuns = 15;
    int startupRuns = 9;
    std::string chart;  // where the chart of query times goes, if anywhere
    bool onlyRow6 = false;
    bool onlyRow7 = false;
    bool onlyRow8 = false;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--utility")
            o.utility = value;
        else if (arg == "--wait-seconds")
            o.waitSeconds = std::stoi(value);
        else if (arg == "--runs")
            o.processRuns = std::stoi(value);
        else if (arg == "--rows" && value == "6")
            o.onlyRow6 = true;
        else if (arg == "--rows" && value == "7")
            o.onlyRow7 = true;
        else if (arg == "--rows" && value == "8")
            o.onlyRow8 = true;
        else if (arg == "--startup-runs")
            o.startupRuns = std::stoi(value);
        else if (arg == "--chart")
            o.chart = value;
        else
            throw std::runtime_error("unknown option " + arg);
    }
    if (o.utility.empty()) throw std::runtime_error("--utility PATH is required");
    if (o.waitSeconds < 1 || o.processRuns < 1 || o.startupRuns < 1) throw std::runtime_error("counts must be positive");
    return o;
}

void progress(const std::string& what) { std::fprintf(stderr, "perf_table: %s\n", what.c_str()); }

}  // namespace

int main(int argc, char** argv) try {
    int benchmarkArgc = 1;
    benchmark::Initialize(&benchmarkArgc, argv);
    const Options options = parse(argc, argv);

    bench::Report report;
    report.utility = {options.utility};
    report.xdotoolSearch = {"xdotool", "search", "--name", kFaxTitle};
    report.xdotoolSync = {"xdotool", "search", "--sync", "--name", kFaxTitle};
    report.wmctrl = {"wmctrl", "-l"};
    report.xmessage = {"xmessage", "-geometry", "240x80+0+0", "hello"};
    report.processRuns = options.processRuns;

    // With a session bus, the accessibility bus launcher runs throughout, its switch off but for
    // the last rows: the utility reads it in every run, as on a desktop.
    const auto accessibility = bench::AccessibilitySession::start();
    progress(accessibility ? "accessibility bus launcher started, accessibility off"
                           : "no session bus: the accessibility rows are left out");

    progress("starting Xvfb and openbox");
    bench::Desktop desktop;
    bench::XProxy proxy(desktop.display());
    bench::MapWatch watch(desktop.display());
    report.display = desktop.display();

    // Row 6: a session bus that never answers beside the session's own, and copies started twice.
    const bench::Subject utility{report.utility, kUtilityTitle};
    const auto measureRow6 = [&] {
        progress("start-up with a session bus that never answers, " + std::to_string(options.startupRuns) + " runs");
        bench::SilentBus silent;
        std::vector<std::string> silentArgv{"env", "DBUS_SESSION_BUS_ADDRESS=" + silent.address()};
        silentArgv.insert(silentArgv.end(), report.utility.begin(), report.utility.end());
        const auto startups = bench::measureStartups(desktop, watch, {utility, {silentArgv, kUtilityTitle}},
                                                     options.startupRuns);
        if (report.onlyRow6) report.oursStartup = startups[0];
        report.silentBusStartup = startups[1];
        for (const auto apart : {0ms, 300ms, 3000ms}) {
            progress("two copies " + std::to_string(apart.count()) + " ms apart");
            report.copies.push_back(bench::measureCopies(desktop, report.utility, apart));
        }
    };
    // Row 7: start-up's waits on the server over a link slow both ways, xmessage beside.
    const auto measureRow7 = [&] {
        const std::vector<int> delays{10, 50};
        progress("start-up through the proxy at 10 and 50 ms each way, " + std::to_string(options.startupRuns) +
                 " runs each");
        report.oursWaits = bench::measureStartupWaits(desktop, proxy, watch, utility, delays, options.startupRuns);
        const bench::Subject xmessage{report.xmessage, "xmessage"};
        report.xmessageWaits = bench::measureStartupWaits(desktop, proxy, watch, xmessage, delays, options.startupRuns);
        // The same on a server with no window manager.
        progress("the same on a server with no window manager");
        xtest::XServer bare;
        bench::XProxy bareProxy(bare.display());
        bench::MapWatch bareWatch(bare.display());
        for (const bench::Subject* subject : {&utility, &xmessage}) {
            auto waits = bench::measureStartupWaitsBare(bare.display(), bareProxy, bareWatch, *subject, delays,
                                                        options.startupRuns);
            auto& into = subject == &utility ? report.oursWaits : report.xmessageWaits;
            into.insert(into.end(), waits.begin(), waits.end());
        }
    };
    if (options.onlyRow7) {
        measureRow7();
        std::cout << "| Measure | ours | floor | naive | xdotool | wmctrl | xmessage | Target | Result |\n"
                  << "|---|--:|--:|--:|--:|--:|--:|---|---|\n";
        bench::printStartupWaits(std::cout, report.oursWaits, report.xmessageWaits);
        return 0;
    }
    // Row 8: 40 windows, 20 of them renaming 10 times a second, against the same desktop quiet.
    const auto measureRow8 = [&] {
        const auto waited = desktop.setOtherWindows(40);
        progress("a busy desktop: " + desktop.managerName() + " manages 40 other windows after " +
                 std::to_string(waited.count()) + " ms; the utility quiet, busy, and wmctrl busy, " +
                 std::to_string(options.waitSeconds) + " s each");
        report.busy = bench::measureBusyDesktop(desktop, watch, utility, report.wmctrl, 20, 10,
                                                std::chrono::seconds(options.waitSeconds));
    };
    if (options.onlyRow8) {
        report.onlyRow8 = true;
        measureRow8();
        bench::printTable(std::cout, report);
        return 0;
    }
    if (options.onlyRow6) {
        report.onlyRow6 = true;
        measureRow6();
        bench::printTable(std::cout, report);
        return 0;
    }

    bench::QueryOptions queryOptions;
    queryOptions.processRuns = options.processRuns;
    queryOptions.xdotool = report.xdotoolSearch;
    queryOptions.wmctrl = report.wmctrl;
    report.countLatencyMs = static_cast<double>(queryOptions.countLatency.count()) / 1000;
    report.clockLatencyMs = static_cast<double>(queryOptions.clockLatency.count()) / 1000;
    report.firstLooks = queryOptions.firstLooks;
    // The manager takes many new windows at its own pace (slower with many fonts installed):
    // the wait lasts while it makes progress, and is told.
    const auto setWindows = [](bench::Desktop& on, int windows) {
        const auto waited = on.setOtherWindows(windows);
        progress(on.managerName() + " manages the " + std::to_string(windows) + " other windows after " +
                 std::to_string(waited.count()) + " ms of waiting");
    };
    for (int windows : {10, 99, 500, 1000}) {
        progress("switch-list queries with " + std::to_string(windows) + " other windows");
        setWindows(desktop, windows);
        report.queries.push_back(bench::measureQueries(desktop, proxy, queryOptions));
    }
    setWindows(desktop, 99);
    {
        progress("starting Xvfb and twm; switch-list queries there with 99 other windows");
        bench::Desktop twmDesktop("twm");
        bench::XProxy twmProxy(twmDesktop.display());
        setWindows(twmDesktop, 99);
        report.fallback = bench::measureQueries(twmDesktop, twmProxy, queryOptions);
        twmDesktop.waitSettled();  // and twm still runs: what was measured under it stands
    }

    const bench::Subject utilityTellingLooks{report.utility, kUtilityTitle, true};
    const bench::Subject xdotoolSync{report.xdotoolSync, std::nullopt};
    const bench::Subject xmessage{report.xmessage, "xmessage"};
    const std::chrono::seconds span(options.waitSeconds);
    progress("the utility waiting " + std::to_string(options.waitSeconds) + " s");
    report.oursWait = bench::measureWait(desktop, watch, utilityTellingLooks, 3s, span);
    progress("xdotool waiting " + std::to_string(options.waitSeconds) + " s");
    report.xdotoolWait = bench::measureWait(desktop, watch, xdotoolSync, 3s, span);
    progress("xmessage's memory");
    report.xmessageMemory = bench::measureMemory(desktop, watch, xmessage, 3s);
    progress("start-up, " + std::to_string(options.startupRuns) + " runs each");
    const auto startups = bench::measureStartups(desktop, watch, {utility, xmessage}, options.startupRuns);
    report.oursStartup = startups[0];
    report.xmessageStartup = startups[1];
    if (accessibility) {
        accessibility->setOn(true);
        progress("the utility's memory and start-up with accessibility on");
        report.accessibleMemory = bench::measureMemory(desktop, watch, utility, 3s);
        report.accessibleStartup = bench::measureStartups(desktop, watch, {utility}, options.startupRuns)[0];
        accessibility->setOn(false);
    }
    measureRow6();
    measureRow7();
    measureRow8();
    desktop.waitSettled();  // and openbox still runs: what was measured under it stands

    bench::printTable(std::cout, report);
    if (!options.chart.empty()) {
        std::ofstream svg(options.chart);
        bench::writeQueryChart(svg, report);
        if (!svg.flush()) throw std::runtime_error("cannot write " + options.chart);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "perf_table: %s\n", e.what());
    return 1;
}
