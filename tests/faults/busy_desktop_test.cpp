// busy_desktop_test.cpp - other programs renaming their windows all the time while the utility
// waits.
//
// Terminals and browser tabs rename themselves many times a second; the switch list then stops
// watching them and reads them at every look instead. Whichever way a window is read, the one
// renamed into the fax title while the others go on renaming is found, and triggered once.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"
#include "tools/xdesktop/renamer.h"

#include <gtest/gtest.h>

#include <string>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

constexpr int kRenaming = 20;

class BusyDesktop : public testing::TestWithParam<Manager> {};

TEST_P(BusyDesktop, AStormingWindowRenamedIntoTheFaxTitleIsTriggeredOnce) {
    XServer server;
    const auto manager = startManager(server, GetParam());
    WindowMaker maker(server);
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kRenaming; ++i) windows.push_back(maker.titled("Terminal " + std::to_string(i)));
    std::vector<xcb_window_t> all = windows;
    all.push_back(maker.titled("Editor"));  // a window that stays as it is
    ASSERT_TRUE(maker.shown(all));

    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    Renamer renamer(server.display(), windows, 20ms);
    // Looks with every window renamed many times between them: after them the renaming
    // windows are read at every look, not watched. The utility's own window is still served.
    ASSERT_TRUE(utility.waitLooks(looksIn(utility.said()) + 3)) << utility.said();
    ASSERT_GT(renamer.rounds(), 3);
    EXPECT_TRUE(utility.sync());
    EXPECT_TRUE(utility.running());  // nothing among the storm was taken for the fax window

    renamer.renameFirstFinally(std::string(kTargetTitle));
    expectTriggered(server, utility, windows[0]);
}

INSTANTIATE_TEST_SUITE_P(X11, BusyDesktop, testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace faults
