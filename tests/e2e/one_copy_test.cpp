// One utility per display: copies started together or apart, with the fax stand-in as the
// judge of how many commands came, on a private Xvfb with openbox and without a manager.
#include "tests/support/fax_output.h"
#include "tests/support/manager.h"
#include "tests/support/utility_run.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using xtest::ChildProcess;
using xtest::Manager;
using xtest::waitUntil;
using xtest::XServer;

using xtest::kUtilityTitle;
constexpr std::string_view kFaxTitle = xtest::kTargetTitle;
constexpr const char* kCameForward = "its window was asked to come forward; this copy ends";
// The name the utility's copies own: its module name, on screen 0.
constexpr const char* kSelection = "_PM_ONE_COPY_VESK2_S0";

size_t commandsIn(const std::string& faxOutput) {
    size_t count = 0;
    for (size_t at = faxOutput.find("command 119"); at != std::string::npos; at = faxOutput.find("command 119", at + 1))
        ++count;
    return count;
}

class OneCopy : public testing::TestWithParam<Manager> {
protected:
    XServer server;
    const std::unique_ptr<xtest::Desktop> manager = xtest::startManager(server, GetParam());

    ChildProcess utility() { return ChildProcess("/usr/bin/env", {"PM_DEBUG=1", VESK2_PATH}, server.display()); }
    xcb_window_t waitForNewWindow(std::string_view title, const std::vector<xcb_window_t>& known = {}) {
        const auto found = xtest::waitForWindow(server, title, 20s, known);
        if (!found) throw std::runtime_error("no new window titled " + std::string(title));
        return *found;
    }
    // Starts the fax stand-in, and returns how many command 119 it got once `copies` have ended.
    size_t commandsOnceEnded(std::initializer_list<ChildProcess*> copies) {
        ChildProcess fax(FAX_PATH, {}, server.display());
        const xcb_window_t faxWindow = waitForNewWindow(kFaxTitle);
        for (ChildProcess* copy : copies) EXPECT_EQ(copy->waitExit(20s), 1) << copy->stderrText();
        const auto output = xtest::faxOutputSettled(server, fax, faxWindow);
        EXPECT_TRUE(output) << "the fax did not answer its marker";
        return commandsIn(output.value_or(""));
    }
    // Whether the utility's window `client` has come forward over `other`: the active window
    // where a manager says which one is, else above it in the stacking order.
    bool cameForward(xcb_window_t client, xcb_window_t other) {
        if (server.hasWindowManager()) {
            const auto active = server.property32(server.root(), "_NET_ACTIVE_WINDOW");
            return !active.empty() && active[0] == client;
        }
        const auto stack = server.children(server.root());  // bottom to top
        const auto frame = std::find(stack.begin(), stack.end(), server.outerWindow(client));
        const auto cover = std::find(stack.begin(), stack.end(), server.outerWindow(other));
        return frame != stack.end() && cover != stack.end() && frame > cover;
    }
    // A window of the test holding the utility's name; with `marker`, it says it is a copy whose
    // window is `marker`'s value.
    xcb_window_t holdName(std::optional<xcb_window_t> marker) {
        xcb_connection_t* c = server.connection();
        const xcb_window_t holder = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, holder, server.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (marker)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, holder, server.atom("_PM_ONE_COPY"), XCB_ATOM_WINDOW, 32, 1,
                                &*marker);
        xcb_set_selection_owner(c, holder, server.atom(kSelection), XCB_CURRENT_TIME);
        server.sync();
        return holder;
    }
};

TEST_P(OneCopy, ASecondCopyStartedLaterBringsTheFirstForwardAndEnds) {
    ChildProcess first = utility();
    const xcb_window_t window = waitForNewWindow(kUtilityTitle);
    // Another program's window comes up over it (and takes the focus, under a manager).
    xtest::ForeignWindow other(server, "Another program");
    ASSERT_TRUE(xtest::waitManaged(server, {other.id()}));
    ASSERT_TRUE(waitUntil([&] { return !cameForward(window, other.id()); }, 10s));

    ChildProcess second = utility();
    EXPECT_EQ(second.waitExit(20s), 1) << second.stderrText();
    EXPECT_NE(second.stderrText().find(kCameForward), std::string::npos) << second.stderrText();
    EXPECT_NE(second.stderrText().find("debug: one copy per display"), std::string::npos) << second.stderrText();
    // It never looked at the switch list.
    EXPECT_EQ(second.stderrText().find("debug: switch list:"), std::string::npos) << second.stderrText();
    EXPECT_TRUE(waitUntil([&] { return cameForward(window, other.id()); }, 10s));
    EXPECT_TRUE(first.running());

    EXPECT_EQ(commandsOnceEnded({&first}), 1u);
}

TEST_P(OneCopy, OfTwoCopiesStartedTogetherOneRuns) {
    ChildProcess a = utility();
    ChildProcess b = utility();
    ASSERT_TRUE(waitUntil([&] { return !a.running() || !b.running(); }, 20s));
    ChildProcess& ended = a.running() ? b : a;
    ChildProcess& runs = a.running() ? a : b;
    EXPECT_EQ(ended.waitExit(1s), 1) << ended.stderrText();
    EXPECT_NE(ended.stderrText().find(kCameForward), std::string::npos) << ended.stderrText();
    const xcb_window_t window = waitForNewWindow(kUtilityTitle);
    EXPECT_FALSE(server.findWindow(kUtilityTitle, {window}));  // one window: the ended copy showed none
    EXPECT_TRUE(runs.running()) << runs.stderrText();
    EXPECT_EQ(commandsOnceEnded({&runs}), 1u);
}

TEST_P(OneCopy, ACopyStartedAfterTheFirstWasKilledRuns) {
    {
        ChildProcess first = utility();
        waitForNewWindow(kUtilityTitle);
        kill(first.pid(), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return !first.running(); }, 10s));
    }
    ChildProcess next = utility();
    waitForNewWindow(kUtilityTitle);
    EXPECT_TRUE(next.running()) << next.stderrText();
    EXPECT_EQ(commandsOnceEnded({&next}), 1u);
}

TEST_P(OneCopy, ANameHeldByAnotherProgramIsSaidAndTheUtilityRuns) {
    holdName(std::nullopt);
    ChildProcess copy = utility();
    waitForNewWindow(kUtilityTitle);
    EXPECT_EQ(commandsOnceEnded({&copy}), 1u);
    EXPECT_NE(copy.stderrText().find("which is not a copy of this program; running anyway"), std::string::npos)
        << copy.stderrText();
}

TEST_P(OneCopy, ACopyWhoseWindowIsGoneIsSaidAndNothingIsPosted) {
    xcb_connection_t* c = server.connection();
    const xcb_window_t gone = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, gone, server.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_destroy_window(c, gone);
    holdName(gone);
    ChildProcess fax(FAX_PATH, {}, server.display());
    const xcb_window_t faxWindow = waitForNewWindow(kFaxTitle);
    ChildProcess copy = utility();
    EXPECT_EQ(copy.waitExit(20s), 1) << copy.stderrText();
    EXPECT_NE(copy.stderrText().find("but has no window to show; this copy ends"), std::string::npos)
        << copy.stderrText();
    EXPECT_EQ(commandsIn(xtest::faxOutputSettled(server, fax, faxWindow).value_or("no answer: command 119")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OneCopy, testing::Values(Manager::None, Manager::Openbox), xtest::managerName);

}  // namespace
