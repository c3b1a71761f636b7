// switch_list_bench.cpp - what pipelining the title requests buys: the driver's switch-list
// query against a naive one that sends each request only after the previous reply came.
#include "pm/resources.h"
#include "pm/x11/switch_list.h"
#include "pm/x11/x11_driver.h"
#include "tests/support/xserver.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

std::span<const pm::Resource> pm::moduleResources() { return {}; }
const pm::ModuleInfo& pm::moduleInfo() {
    static constexpr ModuleInfo kModule{"SWBENCH", "Switch-list benchmark", 8192, true};
    return kModule;
}

namespace {

using pm::x11::reply;
using pm::x11::XcbPtr;

// One Xvfb for the whole run, with exactly `count` titled windows of another program.
class Desktop {
public:
    static Desktop& with(int count) {
        static Desktop desktop;
        desktop.resize(count);
        return desktop;
    }
    xtest::XServer& server() { return server_; }

private:
    void resize(int count) {
        while (static_cast<int>(windows_.size()) > count) windows_.pop_back();
        while (static_cast<int>(windows_.size()) < count)
            windows_.push_back(
                std::make_unique<xtest::ForeignWindow>(server_, "Program " + std::to_string(windows_.size())));
        server_.sync();
    }
    xtest::XServer server_;
    std::vector<std::unique_ptr<xtest::ForeignWindow>> windows_;
};

// The same answer as the driver's query without a window manager, one round trip per request.
std::vector<pm::SwitchEntry> naiveSwitchList(xcb_connection_t* c, const pm::x11::Atoms& atoms, xcb_window_t root) {
    std::vector<pm::SwitchEntry> entries;
    auto tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, root), xcb_query_tree_reply);
    if (!tree) return entries;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        auto property = [&](xcb_atom_t name, xcb_atom_t type, uint32_t longs) {
            return reply<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, w, name, type, 0, longs),
                                                   xcb_get_property_reply);
        };
        auto attributes =
            reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, w), xcb_get_window_attributes_reply);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto title = property(atoms._NET_WM_NAME, atoms.UTF8_STRING, pm::x11::kTitleFetchLongs);
        if (!title || xcb_get_property_value_length(title.get()) == 0)
            title = property(XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, pm::x11::kTitleFetchLongs);
        auto state = property(atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32);
        auto pid = property(atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
        if (!title || xcb_get_property_value_length(title.get()) == 0) continue;
        pm::SwitchEntry entry;
        entry.hwnd = w;
        entry.title.assign(static_cast<const char*>(xcb_get_property_value(title.get())),
                           static_cast<size_t>(xcb_get_property_value_length(title.get())));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void BM_PipelinedSwitchList(benchmark::State& state) {
    Desktop& desktop = Desktop::with(static_cast<int>(state.range(0)));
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
    Desktop& desktop = Desktop::with(static_cast<int>(state.range(0)));
    auto driver = pm::x11::X11Driver::open(desktop.server().display().c_str());
    xcb_connection_t* c = driver->connection();
    const auto atoms = pm::x11::internAtoms(c);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    size_t listed = 0;
    for (auto _ : state) {
        auto entries = naiveSwitchList(c, atoms, root);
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
