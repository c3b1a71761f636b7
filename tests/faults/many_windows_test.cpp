// many_windows_test.cpp - a thousand other windows on the desktop.
//
// The switch list keeps the newest 99 entries: the fax window, newest of all, is found among
// them, and an older fax window among those 99 is left alone.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <string>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

constexpr int kOthers = 1000;

class ManyWindows : public testing::TestWithParam<Manager> {};

TEST_P(ManyWindows, TheNewestFaxWindowBehindAThousandOthersIsTriggered) {
    XServer server;
    const auto manager = startManager(server, GetParam());
    WindowMaker maker(server);
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kOthers; ++i) {
        windows.push_back(maker.titled("Other program " + std::to_string(i)));
        // Close to the end, well within the newest 99 entries: found too, if the search
        // did not start from the newest.
        if (i == kOthers - 10) windows.push_back(maker.titled(kTargetTitle));
    }
    const xcb_window_t fax = maker.titled(kTargetTitle);
    windows.push_back(fax);
    ASSERT_TRUE(maker.shown(windows));

    Utility utility(server);
    expectTriggered(server, utility, fax);
    EXPECT_EQ(utility.said(), "");
}

INSTANTIATE_TEST_SUITE_P(X11, ManyWindows, testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace faults
