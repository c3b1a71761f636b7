// vesk2_test.cpp - the utility as a real process on a real X server: its window, the ways to
// cancel it, finding and driving the fax window of another program, and the display's failures.
#include "tests/support/near_miss_titles.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace xtest {
namespace {

using namespace std::chrono_literals;

class UtilityTest : public ::testing::TestWithParam<Manager> {
protected:
    void TearDown() override {
        // What a test saw under a manager that crashed meanwhile is worth nothing.
        if (manager_) {
            EXPECT_TRUE(manager_->managerAlive()) << "the window manager ended during the test";
        }
    }

    void cancelWithAltC(Utility& utility) {
        ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus";
        server_.key(XKB_KEY_c, kAltKey);
    }

    XServer server_;
    std::unique_ptr<Desktop> manager_ = startManager(server_, GetParam());
};

TEST_P(UtilityTest, WindowIs240By80AtTheTopLeftWithItsClassAndDecorations) {
    Utility utility(server_);
    utility.waitShown();
    EXPECT_TRUE(waitUntil([&] { return server_.outerGeometry(utility.frame()) == ScreenRect{0, 0, 240, 80}; }, 10s))
        << "outer frame " << server_.outerGeometry(utility.frame()).width << "x"
        << server_.outerGeometry(utility.frame()).height;
    const auto wmClass = server_.property(utility.frame(), "WM_CLASS");
    ASSERT_TRUE(wmClass);
    EXPECT_EQ(std::string(wmClass->begin(), wmClass->end()), std::string("vesk2\0VESK2\0", 12));
    const auto motif = server_.property32(utility.frame(), "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    constexpr uint32_t kTitle = 8, kBorder = 2, kMinimizeButton = 32;
    EXPECT_EQ(motif[2], kTitle | kBorder | kMinimizeButton);
    EXPECT_FALSE(server_.property32(utility.frame(), "_NET_WM_ICON").empty());
    const auto button = server_.geometry(utility.button());
    EXPECT_EQ(button.width, 100);
    EXPECT_EQ(button.height, 30);

    server_.click(button.x + 50, button.y + 15);
    EXPECT_EQ(utility.waitExit(), kRanNormally);
}

enum class CancelRoute {
    Click, AltLowerC, AltUpperC, CloseRequest, Space, Return, KeypadEnter, Escape, TabThenSpace, ShiftTabThenReturn
};

class CancelTest : public ::testing::TestWithParam<std::tuple<Manager, CancelRoute>> {};

TEST_P(CancelTest, EndsTheWaitWithStatusOneAndTouchesNoOtherWindow) {
    const auto [manager, route] = GetParam();
    XServer server;
    const auto started = startManager(server, manager);
    ForeignWindow bystander(server, "Orvalent - Fax Windows");  // near the target, never it
    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    // It has looked at the desktop, and passed the bystander over, before it is cancelled.
    ASSERT_TRUE(utility.waitLooks(1)) << utility.said();
    if (route == CancelRoute::Click) {
        utility.clickCancel();
    } else if (route == CancelRoute::CloseRequest) {
        server.requestClose(utility.frame());
    } else {
        ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus";
        switch (route) {
        case CancelRoute::AltLowerC: server.key(XKB_KEY_c, kAltKey); break;
        case CancelRoute::AltUpperC: server.key(XKB_KEY_C, kAltKey); break;
        case CancelRoute::Space: server.key(XKB_KEY_space); break;
        case CancelRoute::Return: server.key(XKB_KEY_Return); break;
        case CancelRoute::KeypadEnter: server.key(XKB_KEY_KP_Enter); break;
        case CancelRoute::Escape: server.key(XKB_KEY_Escape); break;
        case CancelRoute::TabThenSpace:
            server.key(XKB_KEY_Tab);
            server.key(XKB_KEY_space);
            break;
        case CancelRoute::ShiftTabThenReturn:
            server.key(XKB_KEY_Tab, kShiftKey);
            server.key(XKB_KEY_Return);
            break;
        default: break;
        }
    }
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
    // It has ended: whatever it posted to the bystander is in hand after one round trip.
    EXPECT_EQ(server.drainPosted(), std::vector<PostedMessage>{});
}

std::string cancelName(const ::testing::TestParamInfo<std::tuple<Manager, CancelRoute>>& info) {
    static const char* routes[] = {"Click",  "AltLowerC", "AltUpperC",   "CloseRequest",  "Space",
                                   "Return", "KeypadEnter", "Escape", "TabThenSpace", "ShiftTabThenReturn"};
    return managerName(std::get<0>(info.param)) + routes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(X11, CancelTest,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox),
                                            ::testing::Values(CancelRoute::Click, CancelRoute::AltLowerC,
                                                              CancelRoute::AltUpperC, CancelRoute::CloseRequest,
                                                              CancelRoute::Space, CancelRoute::Return,
                                                              CancelRoute::KeypadEnter, CancelRoute::Escape,
                                                              CancelRoute::TabThenSpace,
                                                              CancelRoute::ShiftTabThenReturn)),
                         cancelName);

TEST_P(UtilityTest, FaxWindowOfAnotherProgramGetsTheTwoMessagesInOrder) {
    Utility utility(server_, kWithDiagnostics);
    utility.waitShown();
    // The fax application comes up while the utility waits and has searched in vain.
    ASSERT_TRUE(utility.waitLooks(1)) << utility.said();
    ForeignWindow fax(server_, kTargetTitle);
    expectTriggered(server_, utility, fax.id());
}

TEST_P(UtilityTest, NearMissTitlesAreSearchedAndNotTaken) {
    // The fax window first, every near miss after it: the utility searches from the newest
    // window to the oldest, so each near miss is compared, and passed over, before the fax
    // window is found. Only the fax window may receive anything.
    ForeignWindow fax(server_, kTargetTitle);
    std::vector<std::unique_ptr<ForeignWindow>> windows;
    std::vector<xcb_window_t> ids{fax.id()};
    for (const vesk2test::NearMiss& miss : vesk2test::kNearMisses) {
        windows.push_back(std::make_unique<ForeignWindow>(server_, miss.title));
        ids.push_back(windows.back()->id());
    }
    ASSERT_TRUE(waitManaged(server_, ids));
    Utility utility(server_);
    expectTriggered(server_, utility, fax.id());
}

TEST_P(UtilityTest, OfTwoFaxWindowsOnlyTheNewerIsTriggered) {
    ForeignWindow older(server_, kTargetTitle);
    ASSERT_TRUE(waitManaged(server_, {older.id()}));
    ForeignWindow newer(server_, kTargetTitle);
    ASSERT_TRUE(waitManaged(server_, {newer.id()}));
    Utility utility(server_);
    expectTriggered(server_, utility, newer.id());
}

TEST_P(UtilityTest, FaxWindowIsFoundBehindMoreThan99OtherWindows) {
    std::vector<std::unique_ptr<ForeignWindow>> others;
    std::vector<xcb_window_t> ids;
    for (int i = 0; i < 120; ++i) {
        others.push_back(std::make_unique<ForeignWindow>(server_, "Other program " + std::to_string(i)));
        ids.push_back(others.back()->id());
    }
    ASSERT_TRUE(waitManaged(server_, ids, 60s));
    ForeignWindow fax(server_, kTargetTitle);
    ASSERT_TRUE(waitManaged(server_, {fax.id()}));
    Utility utility(server_);
    expectTriggered(server_, utility, fax.id());
}

TEST_P(UtilityTest, FaxWindowHiddenFromTheTaskBarIsStillFound) {
    ForeignWindow fax(server_, kTargetTitle, {.skipTaskbar = true});
    ASSERT_TRUE(waitManaged(server_, {fax.id()}));
    Utility utility(server_);
    expectTriggered(server_, utility, fax.id());
}

TEST_P(UtilityTest, FaxWindowsThatVanishAtOnceDoNotUpsetIt) {
    Utility utility(server_);
    utility.waitShown();
    // Fax windows that come and go faster than the utility can post to them: some searches
    // find one that is gone by the time the messages are sent.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until && utility.running()) {
        ForeignWindow flicker(server_, kTargetTitle);
        std::this_thread::sleep_for(2ms);
    }
    ForeignWindow fax(server_, kTargetTitle);
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

TEST_P(UtilityTest, LostDisplayEndsItWithStatusZeroAndOneLine) {
    Utility utility(server_);
    utility.waitShown();
    manager_.reset();  // it would end with the display, and the test would blame it
    server_.killServer();
    EXPECT_EQ(utility.waitExit(), kNotReleased);
    const std::string said = utility.said();
    EXPECT_NE(said.find("lost the connection to display \"" + server_.display() + "\""), std::string::npos) << said;
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
}

TEST_P(UtilityTest, ScreenshotShowsTheButtonWithItsLabel) {
    Utility utility(server_);
    utility.waitShown();
    const ScreenRect button = server_.geometry(utility.button());
    // The button is drawn once the utility has handled its first exposure.
    const auto pixelsOfButton = [&] { return server_.pixels(button); };
    auto darkInTheMiddle = [&](const std::vector<uint32_t>& pixels) {
        for (int y = button.height / 4; y < button.height * 3 / 4; ++y)
            for (int x = button.width / 4; x < button.width * 3 / 4; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y * button.width + x)];
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) return true;
            }
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return darkInTheMiddle(pixelsOfButton()); }, 10s)) << "no dark label in the button";
    const auto pixels = pixelsOfButton();
    EXPECT_GT(std::set<uint32_t>(pixels.begin(), pixels.end()).size(), 2u) << "the button is one flat colour";

    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string name = GetParam() == Manager::Openbox ? "/vesk2.png" : "/vesk2-without-manager.png";
    server_.saveScreenshot(SCREENSHOT_DIR + name, {0, 0, 240, 80});
    EXPECT_TRUE(std::filesystem::file_size(SCREENSHOT_DIR + name) > 0);
    cancelWithAltC(utility);
    EXPECT_EQ(utility.waitExit(), kRanNormally);
}

// The dark dots of the focus indicator along the button's row y, inside its bevel.
int focusDots(const std::vector<uint32_t>& pixels, const ScreenRect& button, int y) {
    int dark = 0;
    for (int x = 6; x < button.width - 6; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y * button.width + x)];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) ++dark;
    }
    return dark;
}

// Cancel holds the keyboard focus and shows it with a dotted rectangle inside its bevel; Tab
// keeps the focus there, so Return then presses it.
TEST_P(UtilityTest, CancelShowsTheFocusAndKeepsItAfterTab) {
    Utility utility(server_);
    utility.waitShown();
    const ScreenRect button = server_.geometry(utility.button());
    const int top = 4, bottom = button.height - 5;  // the indicator's rows
    const auto dotted = [&] {
        const auto pixels = server_.pixels(button);
        const int across = button.width - 12;
        return focusDots(pixels, button, top) >= across / 3 && focusDots(pixels, button, top) <= across * 2 / 3 + 1 &&
               focusDots(pixels, button, bottom) >= across / 3;
    };
    EXPECT_TRUE(waitUntil(dotted, 10s)) << "no dotted focus indicator in the button";
    ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus";
    server_.key(XKB_KEY_Tab);
    server_.key(XKB_KEY_Tab, kShiftKey);
    ASSERT_TRUE(utility.sync()) << utility.said();  // the utility has handled both and drawn again
    EXPECT_TRUE(dotted());
    server_.key(XKB_KEY_Return);
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

TEST_P(UtilityTest, WithPmDebugItTellsTheManagerAndEachPostAndOtherwiseNothing) {
    ForeignWindow fax(server_, kTargetTitle);
    ASSERT_TRUE(waitManaged(server_, {fax.id()}));
    Utility utility(server_, {"/usr/bin/env", "PM_DEBUG=1"});
    expectTriggered(server_, utility, fax.id());
    const std::string said = utility.said();
    char posts[256];
    std::snprintf(posts, sizeof posts,
                  "vesk2: debug: posted to window 0x%08x: message 0x0020, mp1 0x00000077, mp2 0x00010002: delivered\n"
                  "vesk2: debug: posted to window 0x%08x: message 0x0021, mp1 0x00008002, mp2 0x00000000: delivered\n",
                  fax.id(), fax.id());
    const std::string manager = GetParam() == Manager::Openbox ? "vesk2: debug: window manager: 'Openbox' (check window 0x"
                                                               : "vesk2: debug: window manager: none\n";
    // The manager is told once, at the first look, and the two posts end what it says.
    EXPECT_EQ(said.rfind(manager, 0), 0u) << said;
    EXPECT_EQ(said.find("window manager:", manager.size()), std::string::npos) << said;
    // Each look tells what it listed and from where; the fax window was there at the first.
    const std::string look = GetParam() == Manager::Openbox
                                 ? "vesk2: debug: switch list: 2 windows, from the window manager's client list\n"
                                 : "vesk2: debug: switch list: 2 windows, from the root's titled windows (no window manager)\n";
    EXPECT_NE(said.find(look), std::string::npos) << said;
    ASSERT_GE(said.size(), std::strlen(posts)) << said;
    EXPECT_EQ(said.substr(said.size() - std::strlen(posts)), posts) << said;

    // Without PM_DEBUG, or with another value, not a word.
    for (const char* setting : {"-u", "PM_DEBUG=0"}) {
        ForeignWindow nextFax(server_, kTargetTitle);
        ASSERT_TRUE(waitManaged(server_, {nextFax.id()}));
        std::vector<std::string> wrapper{"/usr/bin/env", setting};
        if (wrapper.back() == "-u") wrapper.push_back("PM_DEBUG");
        Utility quiet(server_, wrapper);
        expectTriggered(server_, quiet, nextFax.id());
        EXPECT_EQ(quiet.said(), "") << setting;
    }
}

INSTANTIATE_TEST_SUITE_P(X11, UtilityTest, ::testing::Values(Manager::None, Manager::Openbox), managerName);

// On a colour-mapped screen the utility draws in a TrueColor visual of its own; in the
// screen's PseudoColor visual, with no colour cells allocated, it was drawn all black.
TEST(UtilityOnAnEightBitScreen, DrawsItsButtonInATrueColorVisual) {
    XServer server({.depth = 8});
    Utility utility(server);
    utility.waitShown();
    xcb_connection_t* c = server.connection();
    auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, utility.button()), nullptr), &std::free);
    ASSERT_TRUE(attributes);
    const xcb_visualtype_t* visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(xcb_setup_roots_iterator(xcb_get_setup(c)).data); depth.rem;
         xcb_depth_next(&depth))
        for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == attributes->visual) visual = v.data;
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->_class, XCB_VISUAL_CLASS_TRUE_COLOR);

    // The button's own pixels, each one byte, read through its visual: a light face with a dark label.
    const ScreenRect button = server.geometry(utility.button());
    auto shades = [&] {
        std::set<uint32_t> seen;
        auto image = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, utility.button(), 0, 0,
                                              static_cast<uint16_t>(button.width), static_cast<uint16_t>(button.height),
                                              ~0u),
                                nullptr),
            &std::free);
        if (!image) return seen;
        const uint8_t* data = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        for (int i = 0; i < length; ++i) seen.insert(data[i]);
        return seen;
    };
    const uint32_t white = visual->red_mask | visual->green_mask | visual->blue_mask;
    EXPECT_TRUE(waitUntil([&] {
        const auto seen = shades();
        return seen.size() > 2 && seen.contains(0) && std::ranges::any_of(seen, [&](uint32_t p) {
                   return (p & visual->red_mask) > (visual->red_mask / 2) && p != white;
               });
    }, 10s)) << "the button shows no light face with a black label";
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally);
}

TEST(UtilityWithoutDisplay, EndsWithStatusTwoNamingTheDisplay) {
    const std::string display = unusedDisplay();
    ChildProcess utility(VESK2_PATH, {}, display);
    EXPECT_EQ(utility.waitExit(20s), kNoDisplay);
    const std::string said = utility.stderrText();
    EXPECT_NE(said.find("\"" + display + "\""), std::string::npos) << said;
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
}

TEST(UtilityWithoutDisplay, EndsWithStatusTwoWhenNoDisplayIsSet) {
    ChildProcess utility(VESK2_PATH, {}, "");
    EXPECT_EQ(utility.waitExit(20s), kNoDisplay);
    EXPECT_NE(utility.stderrText().find("DISPLAY"), std::string::npos) << utility.stderrText();
}

}  // namespace
}  // namespace xtest
