// manager_restart_test.cpp - the window manager dies while the utility waits, and comes back.
//
// A killed manager leaves its _NET_SUPPORTING_WM_CHECK and a stale _NET_CLIENT_LIST on the
// root; the server puts the windows it managed back on the root. The utility must then look
// at the root's titled windows, and at the new manager's list once one runs again.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

enum class FaxAppears { WhileNoManagerRuns, UnderTheRestartedManager };

class ManagerRestart : public testing::TestWithParam<FaxAppears> {};

TEST_P(ManagerRestart, TheFaxWindowIsStillFound) {
    XServer server;
    auto manager = startManager(server);
    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    ASSERT_TRUE(utility.waitLooks(1)) << utility.said();  // it has searched through the first manager's list

    manager->killManager();
    ASSERT_TRUE(xtest::waitUntil(
        [&] {
            const auto frame = server.findWindow(kUtilityTitle);
            return frame && server.parent(*frame) == server.root() && server.viewable(*frame);
        },
        10s))
        << "the utility's window did not come back to the root";
    ASSERT_FALSE(server.clientList().empty()) << "the dead manager's client list is expected to stay behind";

    if (GetParam() == FaxAppears::UnderTheRestartedManager) {
        // and once with no manager at all
        ASSERT_TRUE(utility.waitLooks(looksIn(utility.said()) + 1)) << utility.said();
        manager = startManager(server);
    }
    ASSERT_TRUE(utility.running()) << utility.said();

    WindowMaker maker(server);
    const xcb_window_t fax = maker.titled(kTargetTitle);
    maker.flush();
    if (GetParam() == FaxAppears::UnderTheRestartedManager) {
        // Framed by the new manager, the fax window is no child of the root: only the
        // manager's list can name it.
        ASSERT_TRUE(xtest::waitManaged(server, {fax}));
        ASSERT_NE(server.parent(fax), server.root());
    } else {
        // The stale list does not name it: only the root's titled children can.
        server.sync();
        ASSERT_EQ(server.parent(fax), server.root());
    }
    expectTriggered(server, utility, fax);
    // Nothing but diagnostics on stderr, and the last look read what found the fax window.
    const std::string said = utility.said();
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("vesk2: debug: ", 0), 0u) << line;
    const std::string source = GetParam() == FaxAppears::UnderTheRestartedManager
                                   ? "from the window manager's client list"
                                   : "from the root's titled windows (no window manager)";
    const size_t lastLook = said.rfind("switch list:");
    ASSERT_NE(lastLook, std::string::npos) << said;
    EXPECT_NE(said.find(source, lastLook), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Openbox, ManagerRestart,
                         testing::Values(FaxAppears::WhileNoManagerRuns, FaxAppears::UnderTheRestartedManager),
                         [](const testing::TestParamInfo<FaxAppears>& param) {
                             return param.param == FaxAppears::WhileNoManagerRuns ? "WhileNoManagerRuns"
                                                                                 : "UnderTheRestartedManager";
                         });

}  // namespace
}  // namespace faults
