// flicker_test.cpp - fax windows that come and go a thousand times while the utility waits.
//
// Each one lives for zero to two round trips of the test: some are gone before the utility
// can list them, some between its listing and its reading of their titles, some between the
// reading and the posts. The utility must neither crash nor post anywhere but to one of them:
// either it triggered one (all, or the first part, of the two messages, in order, to that
// window, as far as the window lived), or it keeps waiting and Cancel ends it.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

constexpr int kWindows = 1000;
constexpr int kLongestLife = 2;  // rounds

class FlickeringFaxWindows : public testing::TestWithParam<Manager> {};

TEST_P(FlickeringFaxWindows, NeitherCrashNorPostToAnyOtherWindow) {
    XServer server;
    const auto manager = startManager(server, GetParam());
    Utility utility(server);
    utility.waitShown();

    WindowMaker maker(server);
    std::set<xcb_window_t> made;
    std::vector<std::pair<int, xcb_window_t>> alive;  // the round each dies in, the window
    for (int round = 0; round < kWindows && utility.running(); ++round) {
        const xcb_window_t window = maker.titled(kTargetTitle);
        made.insert(window);
        alive.emplace_back(round + round % (kLongestLife + 1), window);
        std::erase_if(alive, [&](const auto& w) {
            if (w.first > round) return false;
            maker.destroy(w.second);
            return true;
        });
        server.sync();
        std::this_thread::sleep_for(3ms);  // spread the rounds over several searches
    }
    for (const auto& w : alive) maker.destroy(w.second);
    server.sync();

    if (utility.running()) utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally);
    EXPECT_EQ(utility.said(), "");

    // Every post the utility made is in the server's hands once it ended: one round trip brings them.
    const auto posted = server.drainPosted();
    ASSERT_LE(posted.size(), 2u);
    if (!posted.empty()) {
        const xcb_window_t target = posted.front().window;
        EXPECT_TRUE(made.contains(target));
        const auto trigger = triggerOf(target);
        EXPECT_TRUE(std::equal(posted.begin(), posted.end(), trigger.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(X11, FlickeringFaxWindows, testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace faults
