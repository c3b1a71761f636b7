// query_measures.cpp - the layer's WinQuerySwitchList, the floor and the naive query under
// Google Benchmark, the other programs as whole processes, and every one of them through the proxy.
#include "bench/query_measures.h"

#include "bench/floor_switch_list.h"
#include "bench/median.h"
#include "bench/naive_switch_list.h"
#include "bench/program.h"
#include "pm/pm.h"
#include "pm/x11/x11_driver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Microseconds one call of `work` takes.
template <class Work>
double timedUs(Work&& work) {
    const auto start = Clock::now();
    work();
    return microseconds(Clock::now() - start);
}

// The layer joined to a display as the utility joins it, for the life of the object. The
// buffer holds every entry, so that the layer copies as many as the naive query lists.
class LayerSession {
public:
    explicit LayerSession(const std::string& display) {
        auto driver = pm::x11::X11Driver::open(display.c_str());
        if (!driver) throw std::runtime_error("the layer cannot open " + display);
        connection_ = driver->connection();
        pm::useDriver(std::move(driver));
        hab_ = WinInitialize(0);
        if (hab_ == NULLHANDLE) throw std::runtime_error("WinInitialize failed on " + display);
        // What joining asked of the server is answered before any query is timed.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~LayerSession() { WinTerminate(hab_); }
    LayerSession(const LayerSession&) = delete;
    LayerSession& operator=(const LayerSession&) = delete;

    ULONG query() {
        return WinQuerySwitchList(hab_, reinterpret_cast<PSWBLOCK>(buffer_.data()),
                                  static_cast<ULONG>(buffer_.size() * sizeof(ULONG)));
    }
    SWENTRY entry(ULONG i) const {
        SWENTRY e;
        std::memcpy(&e, reinterpret_cast<const char*>(buffer_.data()) + sizeof(ULONG) + i * sizeof(SWENTRY), sizeof e);
        return e;
    }

private:
    xcb_connection_t* connection_ = nullptr;  // the driver's, while it is in use
    HAB hab_ = NULLHANDLE;
    std::vector<ULONG> buffer_ = std::vector<ULONG>((sizeof(ULONG) + 1024 * sizeof(SWENTRY)) / sizeof(ULONG));
};

// A plain XCB connection with the atoms the naive query and the floor need.
class PlainClient {
public:
    explicit PlainClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_.get())) throw std::runtime_error("cannot connect to " + display);
        atoms_ = pm::x11::internAtoms(c_.get());
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    }
    std::vector<pm::SwitchEntry> naive() { return naiveSwitchList(c_.get(), atoms_, root_); }
    // The floor knows the desktop it is on, as the smallest client for that desktop would.
    size_t floor(bool clientList) {
        return clientList ? floorClientList(c_.get(), atoms_, root_) : floorManagedTree(c_.get(), atoms_, root_);
    }

private:
    pm::x11::ConnectionPtr c_;
    pm::x11::Atoms atoms_;
    xcb_window_t root_ = 0;
};

// Keeps the median of each benchmark's repetitions, in microseconds.
class MedianCollector final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) errors[run.run_name.function_name] = run.error_message;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
    std::map<std::string, std::string> errors;
};

bool sameAnswer(const LayerSession& ours, ULONG count, const std::vector<pm::SwitchEntry>& naive) {
    if (count != naive.size()) return false;
    for (ULONG i = 0; i < count; ++i) {
        const SWCNTRL control = ours.entry(i).swctl;
        const std::string title = naive[i].title.substr(0, sizeof(control.szSwtitle) - 1);
        if (control.hwnd != naive[i].hwnd || title != control.szSwtitle) return false;
    }
    return true;
}

void timeInProcess(size_t windows, LayerSession& ours, PlainClient& plain, QueryResult& result) {
    MedianCollector collector;
    benchmark::ClearRegisteredBenchmarks();
    auto configure = [](benchmark::internal::Benchmark* b) {
        b->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly()->MinTime(0.2);
    };
    configure(benchmark::RegisterBenchmark("ours", [&](benchmark::State& state) {
        ULONG listed = 0;
        for (auto _ : state) benchmark::DoNotOptimize(listed = ours.query());
        if (listed != static_cast<ULONG>(windows)) state.SkipWithError("wrong number of windows listed");
    }));
    configure(benchmark::RegisterBenchmark("naive", [&](benchmark::State& state) {
        size_t listed = 0;
        for (auto _ : state) {
            auto entries = plain.naive();
            listed = entries.size();
            benchmark::DoNotOptimize(entries);
        }
        if (listed != static_cast<size_t>(windows)) state.SkipWithError("wrong number of windows listed");
    }));
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();
    if (!collector.errors.empty())
        throw std::runtime_error(collector.errors.begin()->first + ": " + collector.errors.begin()->second);
    result.oursUs = collector.medians.at("ours");
    result.naiveUs = collector.medians.at("naive");
}

// The median of up to `runs` runs, fewer if they take longer than `budget` together.
double medianProcessUs(const std::vector<std::string>& argv, const std::string& display, int runs,
                       Clock::duration budget, int& done) {
    std::vector<double> times;
    timeRun(argv, display);  // once before, so that every timed run finds the files cached
    const auto start = Clock::now();
    while (static_cast<int>(times.size()) < runs && (times.size() < 3 || Clock::now() - start < budget))
        times.push_back(microseconds(timeRun(argv, display)));
    done = static_cast<int>(times.size());
    return median(times);
}

// The first look of a session, which knows none of the windows yet and reads every one, as the
// floor does each time: `sessions` times, a session of the layer and a plain connection for the
// floor, both joined untimed, each asked once, in turn first, so that both meet a connection
// just made and the machine in the same state. Medians of both.
struct FirstLooks {
    double oursUs = 0;
    double floorUs = 0;
};

FirstLooks timeFirstLooks(const std::string& display, bool clientList, size_t windows, int sessions) {
    std::vector<double> ours, floor;
    auto timeOurs = [&](LayerSession& session) {
        ULONG listed = 0;
        ours.push_back(timedUs([&] { listed = session.query(); }));
        if (listed != static_cast<ULONG>(windows)) throw std::runtime_error("first look: wrong number of windows listed");
    };
    auto timeFloor = [&](PlainClient& plain) {
        size_t listed = 0;
        floor.push_back(timedUs([&] { listed = plain.floor(clientList); }));
        if (listed != windows) throw std::runtime_error("floor: wrong number of windows listed");
    };
    for (int i = 0; i < sessions; ++i) {
        LayerSession session(display);
        PlainClient plain(display);
        if (i % 2 == 0) {
            timeOurs(session);
            timeFloor(plain);
        } else {
            timeFloor(plain);
            timeOurs(session);
        }
    }
    return {median(ours), median(floor)};
}

// Round trips by the clock: each waits for the latency once, so the time a query gains when
// the proxy holds the server's bytes back, divided by that latency. `timedQuery` gives the
// microseconds of one query; medians of `runs` queries with and without the latency.
double tripsByClock(XProxy& proxy, std::chrono::microseconds latency, int runs,
                    const std::function<double()>& timedQuery) {
    auto medianUs = [&](std::chrono::microseconds held) {
        proxy.setLatency(held);
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(timedQuery());
        return median(times);
    };
    const double plain = medianUs(std::chrono::microseconds(0));
    const double slowed = medianUs(latency);
    return (slowed - plain) / static_cast<double>(latency.count());
}

// Round trips of one call of `work`, as the proxy counts them.
template <class Work>
uint64_t tripsOf(XProxy& proxy, Work&& work) {
    const uint64_t before = proxy.roundTrips();
    work();
    return proxy.roundTrips() - before;
}

void countTrips(XProxy& proxy, const QueryOptions& options, QueryResult& result) {
    proxy.setLatency(options.countLatency);
    {
        LayerSession ours(proxy.display());
        // As in the utility, which looks first half a second after start-up: whatever joining
        // the display left on its way has arrived by then, and is not taken for the query's.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        result.oursFirstTrips = tripsOf(proxy, [&] { ours.query(); });
        std::vector<double> trips;
        for (int i = 0; i < options.clockQueries; ++i)
            trips.push_back(static_cast<double>(tripsOf(proxy, [&] { ours.query(); })));
        result.oursTrips = median(trips);

        result.oursTripsByClock = tripsByClock(proxy, options.clockLatency, options.clockQueries,
                                               [&] { return timedUs([&] { ours.query(); }); });
    }
    // The same for a session's first look, each in a session of its own (joined untimed).
    result.oursFirstTripsByClock = tripsByClock(proxy, options.clockLatency, options.clockFirstLooks, [&] {
        LayerSession ours(proxy.display());
        return timedUs([&] { ours.query(); });
    });
    proxy.setLatency(options.countLatency);
    PlainClient plain(proxy.display());
    result.floorTrips = tripsOf(proxy, [&] { plain.floor(result.clientList); });
    result.naiveTrips = tripsOf(proxy, [&] { plain.naive(); });
    proxy.setLatency(std::chrono::microseconds(0));
    if (!result.othersMeasured) return;
    result.xdotoolTrips = tripsOf(proxy, [&] { timeRun(options.xdotool, proxy.display()); });
    result.wmctrlTrips = tripsOf(proxy, [&] { timeRun(options.wmctrl, proxy.display()); });
}

}  // namespace

QueryResult measureQueries(Desktop& desktop, XProxy& proxy, const QueryOptions& options) {
    QueryResult result;
    result.windows = static_cast<int>(desktop.otherWindows().size());
    result.listed = static_cast<int>(desktop.listedWindows());
    result.clientList = desktop.keepsClientList();
    result.othersMeasured = result.clientList;
    {
        LayerSession ours(desktop.display());
        PlainClient plain(desktop.display());
        // The first look reads every window; the second answers from what the first kept.
        const auto naive = plain.naive();
        result.answersAgree = sameAnswer(ours, ours.query(), naive) && sameAnswer(ours, ours.query(), naive);
        timeInProcess(static_cast<size_t>(result.listed), ours, plain, result);
        const FirstLooks first = timeFirstLooks(desktop.display(), result.clientList,
                                                static_cast<size_t>(result.listed), options.firstLooks);
        result.oursFirstUs = first.oursUs;
        result.floorUs = first.floorUs;
    }
    if (result.othersMeasured) {
        result.xdotoolUs = medianProcessUs(options.xdotool, desktop.display(), options.processRuns,
                                           options.processBudget, result.xdotoolRuns);
        result.wmctrlUs = medianProcessUs(options.wmctrl, desktop.display(), options.processRuns,
                                          options.processBudget, result.wmctrlRuns);
    }
    countTrips(proxy, options, result);
    return result;
}

}  // namespace bench
