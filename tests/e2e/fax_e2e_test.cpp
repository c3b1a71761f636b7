// The utility and the stand-in fax application as real processes on Xvfb with openbox (from the
// desktop table).
#include "tests/support/fax_output.h"
#include "tests/support/utility_run.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;
using xtest::ChildProcess;
using xtest::waitUntil;
using xtest::XServer;

constexpr const char* kUtilityTitle = "Orvalent Auto Receive";
constexpr const char* kFaxTitle = "Orvalent - Fax Window";
constexpr const char* kTriggered = "ready\ncommand 119 source=menu pointer=yes\nminimized\n";

class EndToEnd : public testing::Test {
protected:
    XServer server;
    const std::unique_ptr<xtest::Desktop> manager = xtest::startManager(server);

    // What a test saw under a manager that crashed meanwhile is worth nothing.
    void TearDown() override { EXPECT_TRUE(manager->managerAlive()) << "the window manager ended during the test"; }

    // Waits until a window titled `title` that is not in `known` is on the screen.
    xcb_window_t waitForNewWindow(const char* title, const std::vector<xcb_window_t>& known = {}) {
        const auto found = xtest::waitForWindow(server, title, 20s, known);
        if (!found) throw std::runtime_error(std::string("no new window titled ") + title);
        return *found;
    }
    bool waitIconic(xcb_window_t window) { return waitUntil([&] { return server.iconic(window); }, 5s); }
    // What the fax wrote once it handled everything posted to it before now.
    std::string settledOutput(ChildProcess& fax, xcb_window_t faxWindow) {
        return xtest::faxOutputSettled(server, fax, faxWindow).value_or("(the fax did not answer its marker: " +
                                                                        fax.stdoutText() + ")");
    }
};

TEST_F(EndToEnd, FaxFirstIsTriggeredAtTheFirstLook) {
    ChildProcess fax(FAX_PATH, {}, server.display());
    const xcb_window_t faxWindow = waitForNewWindow(kFaxTitle);
    ChildProcess utility(VESK2_PATH, {}, server.display());
    EXPECT_EQ(utility.waitExit(10s), 1) << utility.stderrText();
    EXPECT_EQ(settledOutput(fax, faxWindow), kTriggered);
    EXPECT_TRUE(waitIconic(faxWindow));
    EXPECT_TRUE(fax.running());
}

TEST_F(EndToEnd, FaxStartedLaterIsTriggeredAtTheNextLook) {
    // With diagnostics, the utility tells each look at the switch list.
    ChildProcess utility("/usr/bin/env", {"PM_DEBUG=1", VESK2_PATH}, server.display());
    waitForNewWindow(kUtilityTitle);
    ASSERT_TRUE(waitUntil([&] { return xtest::looksIn(utility.stderrText()) >= 2; }, 10s)) << utility.stderrText();
    ASSERT_TRUE(utility.running());
    ChildProcess fax(FAX_PATH, {}, server.display());
    const xcb_window_t faxWindow = waitForNewWindow(kFaxTitle);
    const int looksBefore = xtest::looksIn(utility.stderrText());
    EXPECT_EQ(utility.waitExit(10s), 1) << utility.stderrText();
    // It ends at its next look, not at some later one (a look under way as the window
    // appeared may have missed it).
    EXPECT_LE(xtest::looksIn(utility.stderrText()), looksBefore + 2) << utility.stderrText();
    EXPECT_EQ(settledOutput(fax, faxWindow), kTriggered);
    EXPECT_TRUE(waitIconic(faxWindow));
}

TEST_F(EndToEnd, CancelledBeforeTheFaxStartsLeavesItAlone) {
    ChildProcess utility(VESK2_PATH, {}, server.display());
    const xcb_window_t window = waitForNewWindow(kUtilityTitle);
    // A round trip through the utility: its start-up is over and Cancel stands where it is drawn.
    ASSERT_TRUE(server.syncWith(window)) << utility.stderrText();
    const auto frame = server.outerGeometry(window);
    // Click the middle of the frame's client area, where the Cancel button stands.
    server.click(frame.x + frame.width / 2, frame.y + frame.height / 2 + 10);
    // The fax comes up at once, before the utility is seen to end: a Cancel that only hid the
    // window and went on looking would find it at its next look, trigger it and end.
    ChildProcess fax(FAX_PATH, {}, server.display());
    const xcb_window_t faxWindow = waitForNewWindow(kFaxTitle);
    EXPECT_EQ(utility.waitExit(10s), 1) << utility.stderrText();
    // The utility has ended: all it ever posted is before the marker.
    EXPECT_EQ(settledOutput(fax, faxWindow), "ready\n");
    EXPECT_FALSE(server.iconic(faxWindow));
}

TEST_F(EndToEnd, OfTwoFaxWindowsOnlyTheNewerIsTriggered) {
    ChildProcess older(FAX_PATH, {}, server.display());
    const xcb_window_t olderWindow = waitForNewWindow(kFaxTitle);
    ChildProcess newer(FAX_PATH, {}, server.display());
    const xcb_window_t newerWindow = waitForNewWindow(kFaxTitle, {olderWindow});
    ChildProcess utility(VESK2_PATH, {}, server.display());
    EXPECT_EQ(utility.waitExit(10s), 1) << utility.stderrText();
    EXPECT_EQ(settledOutput(newer, newerWindow), kTriggered);
    EXPECT_TRUE(waitIconic(newerWindow));
    EXPECT_EQ(settledOutput(older, olderWindow), "ready\n");
    EXPECT_FALSE(server.iconic(olderWindow));
}

// What the utility draws in its own window, read once it has handled everything sent to it
// (a round trip through it): not the manager's decorations, which change as the manager likes.
TEST_F(EndToEnd, UtilityPaintsItselfAgainAfterBeingCovered) {
    xtest::Utility utility(server);
    utility.waitShown();
    const xtest::ScreenRect area = server.geometry(utility.frame());
    ASSERT_TRUE(utility.sync()) << utility.said();
    const std::vector<uint32_t> before = server.pixels(area);
    ASSERT_GT(std::set<uint32_t>(before.begin(), before.end()).size(), 2u) << "the button is not drawn";

    // A window the manager leaves alone covers the utility, then goes.
    xcb_connection_t* c = server.connection();
    const xcb_window_t cover = xcb_generate_id(c);
    const uint32_t values[] = {0x00FF00FF, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, server.root(), 0, 0, 400, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    server.sync();
    ASSERT_NE(server.pixels(area), before);
    // The server asks the utility to draw again as the cover goes, ahead of the round trip.
    xcb_destroy_window(c, cover);
    ASSERT_TRUE(utility.sync()) << utility.said();
    EXPECT_EQ(server.pixels(area), before) << "not painted again";
    EXPECT_TRUE(utility.running());
}

}  // namespace
