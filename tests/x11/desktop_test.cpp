// desktop_test.cpp - the utility on today's desktops, as a real process on Xvfb: RandR 1.5
// monitors that leave the screen's corner on none, and monitors that change while it waits.
// (The desktop's density: density_test.cpp.)
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace xtest {
namespace {

using namespace std::chrono_literals;

// Runs an X client of x11-xserver-utils (xrandr, xrdb) on the test's server.
void runOn(XServer& server, const std::string& command) {
    const std::string line = "DISPLAY=" + server.display() + " " + command + " >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// RandR 1.5 monitors, made with xrandr --setmonitor: the first takes over the automatic
// monitor's output, so that no third monitor covers the whole screen.
const char* const kLeftLow = "xrandr --setmonitor A 1024/270x768/203+0+300 screen";
const char* const kRightTop = "xrandr --setmonitor B 1920/508x1080/286+1024+0 none";
const char* const kRightTopPrimary = "xrandr --setmonitor '*B' 1920/508x1080/286+1024+0 none";

struct MonitorCase {
    const char* name;
    std::vector<const char*> commands;
    ScreenRect frame;
};

class Monitors : public ::testing::TestWithParam<std::tuple<Manager, MonitorCase>> {};

TEST_P(Monitors, TheWindowStandsOnAMonitor) {
    const auto& [manager, c] = GetParam();
    XServer server({.width = 2944, .height = 1080});
    const auto started = startManager(server, manager);
    for (const char* command : c.commands) runOn(server, command);
    Utility utility(server);
    utility.waitShown();
    EXPECT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == c.frame; }, 10s))
        << "outer frame at " << server.outerGeometry(utility.frame()).x << ","
        << server.outerGeometry(utility.frame()).y;
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

const MonitorCase kMonitorCases[] = {
    {"OneMonitorAtTheCorner", {}, {0, 0, 240, 80}},
    {"NoneAtTheCornerNearestTaken", {kLeftLow, kRightTop}, {0, 300, 240, 80}},
    {"NoneAtTheCornerPrimaryTaken", {kLeftLow, kRightTopPrimary}, {1024, 0, 240, 80}},
    {"CornerOnTheSecond", {"xrandr --setmonitor A 1024/270x768/203+1920+0 screen",
                           "xrandr --setmonitor B 1920/508x1080/286+0+0 none"}, {0, 0, 240, 80}},
};

INSTANTIATE_TEST_SUITE_P(X11, Monitors,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox),
                                            ::testing::ValuesIn(kMonitorCases)),
                         [](const auto& param) {
                             return managerName(std::get<0>(param.param)) + std::get<1>(param.param).name;
                         });

// The work area is the current desktop's: on the second of two desktops, whose panel lies
// along the top of the monitor nearest the corner, the window stands below that panel. Set by
// the test (no manager runs to set its own).
TEST(WorkArea, OfTheCurrentDesktop) {
    XServer server({.width = 2944, .height = 1080});
    runOn(server, kLeftLow);
    runOn(server, kRightTop);
    xcb_connection_t* c = server.connection();
    const uint32_t areas[] = {0, 0, 2944, 1080, 0, 330, 2944, 750};
    const uint32_t current = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), server.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32,
                        8, areas);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), server.atom("_NET_CURRENT_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &current);
    server.sync();
    Utility utility(server);
    utility.waitShown();
    ASSERT_TRUE(utility.sync()) << utility.said();
    EXPECT_EQ(server.outerGeometry(utility.frame()), (ScreenRect{0, 330, 240, 80}));
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

class MonitorChange : public ::testing::TestWithParam<Manager> {};

// The monitors change while it waits: still on one, its window stays; left on none, it comes
// to the new corner. The server tells no one of monitors that xrandr --setmonitor alone
// defines, so each change is followed by a change of the primary output, which it does tell
// (RRScreenChangeNotify); the utility says what it read with diagnostics on.
TEST_P(MonitorChange, AWindowLeftOnNoMonitorIsMoved) {
    XServer server({.width = 2944, .height = 1080});
    const auto manager = startManager(server, GetParam());
    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    ASSERT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 0, 240, 80}; }, 10s));
    const auto told = [&](const std::string& line) {
        return waitUntil([&] { return utility.said().find(line) != std::string::npos; }, 10s);
    };
    // Still on a monitor: it stays.
    runOn(server, "xrandr --setmonitor A 1024/270x768/203+0+0 screen");
    runOn(server, kRightTop);
    runOn(server, "xrandr --output screen --primary");
    ASSERT_TRUE(told("desktop: 2 monitors, screen origin at (0, 0)")) << utility.said();
    EXPECT_EQ(server.outerGeometry(utility.frame()), (ScreenRect{0, 0, 240, 80}));
    // On none: it comes to the monitor nearest the corner.
    runOn(server, "xrandr --delmonitor A");
    runOn(server, kLeftLow);
    runOn(server, "xrandr --noprimary");
    ASSERT_TRUE(told("desktop: 2 monitors, screen origin at (0, 300)")) << utility.said();
    EXPECT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 300, 240, 80}; }, 10s))
        << "outer frame at " << server.outerGeometry(utility.frame()).x << ","
        << server.outerGeometry(utility.frame()).y;
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

INSTANTIATE_TEST_SUITE_P(X11, MonitorChange, ::testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace xtest
