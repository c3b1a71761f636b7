// switch_list_bench.cpp - what pipelining the title requests buys: the driver's switch-list
// query against a naive one that sends each request only after the previous reply came.
#include "bench/desktop.h"
#include "bench/naive_switch_list.h"
#include "pm/x11/switch_list.h"
#include "pm/x11/x11_driver.h"

#include <benchmark/benchmark.h>

namespace {

// One desktop for the whole run, with exactly `count` titled windows of another program.
bench::Desktop& desktopWith(int count) {
    static bench::Desktop desktop;
    desktop.setOtherWindows(count);
    return desktop;
}

void BM_PipelinedSwitchList(benchmark::State& state) {
    bench::Desktop& desktop = desktopWith(static_cast<int>(state.range(0)));
    auto driver = pm::x11::X11Driver::open(desktop.server().display().c_str());
    size_t listed = 0;
    for (auto _ : state) {
        auto entries = driver->switchList();
        listed = entries ? entries->size() : 0;
        benchmark::DoNotOptimize(entries);
    }
    if (listed != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong number of windows listed");
    state.counters["windows"] = static_cast<double>(listed);
}

void BM_NaiveSwitchList(benchmark::State& state) {
    bench::Desktop& desktop = desktopWith(static_cast<int>(state.range(0)));
    auto driver = pm::x11::X11Driver::open(desktop.server().display().c_str());
    xcb_connection_t* c = driver->connection();
    const auto atoms = pm::x11::internAtoms(c);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    size_t listed = 0;
    for (auto _ : state) {
        auto entries = bench::naiveSwitchList(c, atoms, root);
        listed = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    if (listed != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong number of windows listed");
    state.counters["windows"] = static_cast<double>(listed);
}

BENCHMARK(BM_PipelinedSwitchList)->Arg(10)->Arg(99)->Arg(500)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveSwitchList)->Arg(10)->Arg(99)->Arg(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
