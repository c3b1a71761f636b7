// driver_test.cpp - frames on a real X server: placement, what the window manager is told,
// minimising, icons, and the failures of the display itself.
#include "pm/printable.h"
#include "pm/x11/frame_properties.h"
#include "tools/xdesktop/child_process.h"
#include "tests/x11/driver_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xtest {
namespace {

using namespace std::chrono_literals;
using pm::x11::MotifHints;

// Runs the driver against a live X server and reads back, over the test's own connection, what the
// server then holds. The frame tests create a frame, pump the driver's loop until the server shows
// the awaited state, and then compare geometry and properties. They branch on GetParam() where a
// manager changes the outcome, while LateManagerTest starts without one and adds it midway.
// DecorationTest checks the flag mapping as a plain function call, with no server. The
// DisplayFailure tests open drivers themselves and compare the return values with what was written
// to stderr.
class FrameTest : public DriverTest {};

TEST_P(FrameTest, OuterFrameIsExactly240By80AtTheTopLeftCorner) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "Placement");
    ASSERT_NE(t.frame, NULLHANDLE);
    // The result is kept rather than asserted on the spot, so that the geometry can be read once
    // more after the wait and a failure can tell where the frame ended up.
    const bool placed = pump([&] {
        return server_.viewable(t.frame) && server_.outerGeometry(t.frame) == ScreenRect{0, 0, 240, 80};
    });
    const ScreenRect outer = server_.outerGeometry(t.frame);
    ASSERT_TRUE(placed) << "outer frame at " << outer.x << "," << outer.y << " size " << outer.width << "x"
                        << outer.height << "; extents used " << t.extents.left << "," << t.extents.right << ","
                        << t.extents.top << "," << t.extents.bottom << "; published "
                        << ::testing::PrintToString(server_.property32(t.frame, "_NET_FRAME_EXTENTS")) << "; client area "
                        << ::testing::PrintToString(std::vector<int>{server_.geometry(t.frame).x, server_.geometry(t.frame).y,
                                                                      server_.geometry(t.frame).width,
                                                                      server_.geometry(t.frame).height});
    // The X window is the client area: the outer rectangle less the decorations.
    EXPECT_EQ(server_.geometry(t.frame),
              (ScreenRect{t.extents.left, t.extents.top, 240 - t.extents.left - t.extents.right,
                          80 - t.extents.top - t.extents.bottom}));
    // With a manager the extents the driver used must match those published on the window, in the
    // property's order: left, right, top, bottom. With extents of 4, 4, 24, 4, for example, the
    // client area checked above would be 232 by 52 at 4,24. Without a manager nothing decorates
    // the frame, so the extents are zero and the client area is the full 240 by 80.
    if (GetParam() == Manager::Openbox) {
        EXPECT_GT(t.extents.top, t.extents.bottom) << "a title bar is above the client area";
        const auto published = server_.property32(t.frame, "_NET_FRAME_EXTENTS");
        EXPECT_EQ(published, (std::vector<uint32_t>{uint32_t(t.extents.left), uint32_t(t.extents.right),
                                                    uint32_t(t.extents.top), uint32_t(t.extents.bottom)}));
    } else {
        EXPECT_EQ(t.extents, pm::Extents{});
    }
}

TEST_P(FrameTest, PlacesAFrameAnywhereOnTheScreen) {
    const pm::Size screen = driver_->screenSize();
    EXPECT_EQ(screen.cx, 1024);
    EXPECT_EQ(screen.cy, 768);
    const pm::Rect bottomRight{screen.cx - 300, screen.cy - 100, 300, 100};
    const TestFrame t = createFrame(bottomRight, "Corner");
    // The expected rectangle is written out, not computed from the screen size: 1024 - 300 = 724
    // and 768 - 100 = 668. The frame's far edges therefore touch the screen's edges exactly,
    // decorations included.
    EXPECT_TRUE(pump([&] {
        return server_.viewable(t.frame) && server_.outerGeometry(t.frame) == ScreenRect{724, 668, 300, 100};
    }));
}

TEST_P(FrameTest, TellsTheWindowManagerWhatTheFrameIs) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "Orvalent Auto Receive");
    // The properties below are read once each, without retrying, so they must have reached the
    // server by the time the frame is viewable.
    ASSERT_TRUE(pump([&] { return server_.viewable(t.frame); }));

    EXPECT_EQ(server_.title(t.frame), "Orvalent Auto Receive");
    const auto wmName = server_.property(t.frame, "WM_NAME");
    ASSERT_TRUE(wmName);
    EXPECT_EQ(std::string(wmName->begin(), wmName->end()), "Orvalent Auto Receive");
    const auto wmClass = server_.property(t.frame, "WM_CLASS");
    ASSERT_TRUE(wmClass);
    // WM_CLASS is two strings, instance and class, each ended by a NUL. The explicit length, 6 + 1
    // + 6 + 1 = 14, keeps both NULs; without it the std::string would stop after "pmtest".
    EXPECT_EQ(std::string(wmClass->begin(), wmClass->end()), std::string("pmtest\0PMTEST\0", 14));
    const auto protocols = server_.property32(t.frame, "WM_PROTOCOLS");
    // Searched for rather than compared as a whole, so the frame may announce further protocols.
    EXPECT_NE(std::ranges::find(protocols, server_.atom("WM_DELETE_WINDOW")), protocols.end());
    EXPECT_EQ(server_.property32(t.frame, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{server_.atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    // The driver runs inside the test process, so the frame's owner is the test itself.
    EXPECT_EQ(server_.property32(t.frame, "_NET_WM_PID"), std::vector<uint32_t>{uint32_t(getpid())});

    // The five values are flags, functions, decorations, input mode and status; the middle two of
    // interest are at 1 and 2. Resize, maximise and close are absent from both, and the exact
    // comparison fails if one is added.
    const auto motif = server_.property32(t.frame, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1], MotifHints::kFuncMove | MotifHints::kFuncMinimize);
    EXPECT_EQ(motif[2], MotifHints::kDecorTitle | MotifHints::kDecorBorder | MotifHints::kDecorMinimize);

    // WM_NORMAL_HINTS: flags, x, y, width, height, min w/h, max w/h, ..., gravity (18 CARDINALs).
    const auto hints = server_.property32(t.frame, "WM_NORMAL_HINTS");
    ASSERT_EQ(hints.size(), 18u);
    // Size hints speak of the client area, so the decorations are taken off the outer 240 by 80.
    // Minimum and maximum are then expected to be equal, which tells the manager that the frame
    // has one fixed size.
    const uint32_t width = 240 - t.extents.left - t.extents.right, height = 80 - t.extents.top - t.extents.bottom;
    constexpr uint32_t kUSPosition = 1, kPMinSize = 16, kPMaxSize = 32, kPWinGravity = 512;
    // The mask lets other flags be set as well; these four must be, because a manager ignores a
    // field whose flag is missing.
    EXPECT_EQ(hints[0] & (kUSPosition | kPMinSize | kPMaxSize | kPWinGravity),
              kUSPosition | kPMinSize | kPMaxSize | kPWinGravity);
    EXPECT_EQ((std::vector<uint32_t>{hints[5], hints[6], hints[7], hints[8]}),
              (std::vector<uint32_t>{width, height, width, height}));
    // North-west gravity makes the requested position that of the decorated frame's top left
    // corner. With static gravity it would be the client area's, and the title bar would lie above
    // the requested place.
    EXPECT_EQ(hints[17], uint32_t{XCB_GRAVITY_NORTH_WEST});
}

// WM_NAME typed as what it holds: Latin-1 bytes in a STRING when the title fits Latin-1, else
// the UTF-8 bytes in a UTF8_STRING; _NET_WM_NAME is always the UTF-8 title.
struct TitleCase {
    const char* title;  // UTF-8
    const char* wmNameType;
    const char* wmName;  // the bytes WM_NAME holds
};

// The cases sit on the borders of the rule. C3 A9 decodes to U+00E9 and becomes the single byte
// E9, and U+00FF is the last character that fits. U+0085 is below 0x100 yet stays UTF-8, and bytes
// that are not valid UTF-8 pass through unchanged. The literals are split before "ception" because
// a hex escape takes in every hex digit that follows, so the c and e would be read as part of it.
const TitleCase kTitleCases[] = {
    {"Orvalent Auto Receive", "STRING", "Orvalent Auto Receive"},
    {"R\xC3\xA9" "ception \xC3\xA0 l'\xC3\xA9tage \xC3\xBF", "STRING", "R\xE9" "ception \xE0 l'\xE9tage \xFF"},
    {"\xD0\x9F\xD1\x80\xD0\xB8\xD1\x91\xD0\xBC", "UTF8_STRING",  // Cyrillic
     "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x91\xD0\xBC"},
    {"Caf\xC3\xA9 \xE2\x82\xAC", "UTF8_STRING", "Caf\xC3\xA9 \xE2\x82\xAC"},  // the euro sign is not Latin-1
    {"C1 \xC2\x85 control", "UTF8_STRING", "C1 \xC2\x85 control"},              // nor in STRING
    {"not UTF-8 \xE9", "UTF8_STRING", "not UTF-8 \xE9"},
};

TEST_P(FrameTest, WmNameIsTypedAsWhatItHolds) {
    for (const TitleCase& c : kTitleCases) {
        // Names the case in any failure message, since all titles share one test body.
        SCOPED_TRACE(pm::quotedBytes(c.title));
        const TestFrame t = createFrame({0, 0, 240, 80}, c.title);
        // The driver's connection is not the test's: wait until the server holds the title.
        ASSERT_TRUE(pump([&] { return server_.propertyType(t.frame, "WM_NAME") != XCB_ATOM_NONE; }));
        EXPECT_EQ(server_.propertyType(t.frame, "WM_NAME"), server_.atom(c.wmNameType));
        const auto wmName = server_.property(t.frame, "WM_NAME");
        ASSERT_TRUE(wmName);
        EXPECT_EQ(pm::quotedBytes(std::string(wmName->begin(), wmName->end())), pm::quotedBytes(c.wmName));
        EXPECT_EQ(server_.propertyType(t.frame, "_NET_WM_NAME"), server_.atom("UTF8_STRING"));
        EXPECT_EQ(server_.title(t.frame), c.title);
        // Each title gets a new frame, so the wait above can't be satisfied by a property left
        // from the previous title.
        driver_->destroyWindow(t.frame);
    }
}

TEST_P(FrameTest, MinimiseIconifiesOrHides) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "Minimise me");
    ASSERT_TRUE(pump([&] { return server_.viewable(t.frame); }));
    // A viewable frame is not proof that the manager has finished taking it over, so the test
    // waits for that before asking to minimise.
    if (GetParam() == Manager::Openbox) {
        ASSERT_TRUE(waitManaged(server_, {t.frame}));
    }
    driver_->minimize(t.frame);
    EXPECT_TRUE(pump([&] { return !server_.viewable(t.frame); }));
    // WM_STATE is kept by the window manager. Without one there is no iconic state to look for,
    // and the frame being off the screen is all that can be checked.
    if (GetParam() == Manager::Openbox) {
        EXPECT_TRUE(server_.iconic(t.frame)) << "WM_STATE is not IconicState";
    }
}

TEST_P(FrameTest, IconGoesToNetWmIconImageAfterImage) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "Icon");
    // Each accepted image adds its width, its height and then its pixels as ARGB, so the two good
    // ones give (2 + 2) + (2 + 1) = 7 values. The bad image stands between them to show that it is
    // skipped without ending the list, and 0x80FF0000 shows that a half-transparent colour is
    // passed on unscaled.
    const std::vector<pm::IconImage> images{
        {2, 1, {0xFF112233, 0x00000000}},
        {3, 3, {0xFFFFFFFF}},  // claims 9 pixels, has one: left out
        {1, 1, {0x80FF0000}},
    };
    driver_->setIcon(t.frame, images);
    // The driver's connection is not the test's: the driver sends what it was asked at the
    // latest when the program waits, as the core's loop does here, until the server has it.
    const std::vector<uint32_t> expected{2, 1, 0xFF112233, 0x00000000, 1, 1, 0x80FF0000};
    // The result is not checked here: if the property never arrives, the comparison below fails
    // and prints what was found.
    pump([&] { return !server_.property32(t.frame, "_NET_WM_ICON").empty(); });
    EXPECT_EQ(server_.property32(t.frame, "_NET_WM_ICON"), expected);
}

// A suite of its own because it must start without a manager; FrameTest's instantiation would also
// run it under Openbox.
class LateManagerTest : public DriverTest {};

TEST_P(LateManagerTest, ManagerArrivingLaterIsReportedAsNewDecorations) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "Before the manager");
    ASSERT_TRUE(pump([&] { return server_.viewable(t.frame); }));
    EXPECT_EQ(t.extents, pm::Extents{});
    manager_ = startManager(server_);
    // Any extents event for this frame will do, so events for other windows or repeated reports
    // don't disturb the test.
    EXPECT_TRUE(pump([&] {
        const auto changes = sink_.ofKind(RecordedEvent::Kind::Extents);
        return std::ranges::any_of(changes, [&](const RecordedEvent& e) { return e.hwnd == t.frame; });
    }));
    // Asked of the driver again, because t.extents is a copy from creation time and still holds
    // zeros.
    const pm::Extents now = driver_->frameExtents(t.frame);
    EXPECT_GT(now.top, 0);
    const auto published = server_.property32(t.frame, "_NET_FRAME_EXTENTS");
    EXPECT_EQ(published, (std::vector<uint32_t>{uint32_t(now.left), uint32_t(now.right), uint32_t(now.top),
                                                uint32_t(now.bottom)}));
    // The decorations came around a window already on the screen: it shrank to keep the outer
    // frame where it was placed.
    EXPECT_TRUE(pump([&] { return server_.outerGeometry(t.frame) == ScreenRect{0, 0, 240, 80}; }))
        << "outer " << ::testing::PrintToString(server_.outerGeometry(t.frame));
}

INSTANTIATE_TEST_SUITE_P(X11, LateManagerTest, ::testing::Values(Manager::None), managerName);
INSTANTIATE_TEST_SUITE_P(X11, FrameTest, ::testing::Values(Manager::None, Manager::Openbox), managerName);

struct DecorationCase {
    ULONG frameFlags;
    uint32_t functions;
    uint32_t decorations;
};

class DecorationTest : public ::testing::TestWithParam<DecorationCase> {};

// Both flag bits are expected even when no frame flag is given. They tell the manager to obey the
// two fields, so that a decorations value of 0 means a bare window instead of the manager's
// default.
TEST_P(DecorationTest, FrameFlagsBecomeMotifHints) {
    const MotifHints h = pm::x11::motifHintsFor(GetParam().frameFlags);
    EXPECT_EQ(h.flags, MotifHints::kFunctions | MotifHints::kDecorations);
    EXPECT_EQ(h.functions, GetParam().functions);
    EXPECT_EQ(h.decorations, GetParam().decorations);
}

// The case with no flags can still be moved. Close and the menu are expected only where
// FCF_SYSMENU is given, and the sizing border brings the resize function and its handles as well
// as the plain border.
INSTANTIATE_TEST_SUITE_P(
    X11, DecorationTest,
    ::testing::Values(
        // The utility's frame: title, dialog border, hide button; no close, resize, maximise or menu.
        DecorationCase{kUtilityFrameFlags, MotifHints::kFuncMove | MotifHints::kFuncMinimize,
                       MotifHints::kDecorTitle | MotifHints::kDecorBorder | MotifHints::kDecorMinimize},
        DecorationCase{0, MotifHints::kFuncMove, 0},
        DecorationCase{FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MAXBUTTON | FCF_MINBUTTON | FCF_SYSMENU,
                       MotifHints::kFuncMove | MotifHints::kFuncResize | MotifHints::kFuncMaximize |
                           MotifHints::kFuncMinimize | MotifHints::kFuncClose,
                       MotifHints::kDecorTitle | MotifHints::kDecorBorder | MotifHints::kDecorResizeHandle |
                           MotifHints::kDecorMaximize | MotifHints::kDecorMinimize | MotifHints::kDecorMenu}));

TEST(DisplayFailure, NoDisplayGivesNullAndOneLineNamingIt) {
    const std::string display = unusedDisplay();
    ::testing::internal::CaptureStderr();
    auto driver = pm::x11::X11Driver::open(display.c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver, nullptr);
    EXPECT_NE(said.find("cannot open display \"" + display + "\""), std::string::npos) << said;
    // Counting newlines catches a second message, which the search for the text alone would let
    // through.
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
}

TEST(DisplayFailure, DefaultDriverUsesTheDisplayVariable) {
    const std::string display = unusedDisplay();
    const char* old = std::getenv("DISPLAY");
    // Copied before setenv, which may invalidate the string getenv returned. Afterwards the old
    // pointer serves only to tell an unset variable from an empty one, so the environment is put
    // back as it was before any check can fail.
    const std::string saved = old ? old : "";
    setenv("DISPLAY", display.c_str(), 1);
    ::testing::internal::CaptureStderr();
    auto driver = pm::openDefaultDriver();
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (old) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
    EXPECT_EQ(driver, nullptr);
    EXPECT_NE(said.find(display), std::string::npos) << said;
}

TEST(DisplayFailure, LostDisplayEndsTheWaitAndTheReleaseWithOneLine) {
    XServer server;
    auto driver = pm::x11::X11Driver::open(server.display().c_str());
    ASSERT_NE(driver, nullptr);
    EventRecorder sink;
    // A frame exists when the server dies, so the release is tried with a window still open.
    const HWND frame = driver->createWindow(windowSpec(NULLHANDLE, pm::WidgetKind::Frame, 1, "Doomed", {0, 0, 240, 80}, true));
    ASSERT_NE(frame, NULLHANDLE);
    server.killServer();

    ::testing::internal::CaptureStderr();
    bool waited = true;
    // Early calls may still succeed on events received before the loss, so the wait is repeated
    // until it reports failure. The limit of 100 turns a driver that keeps returning true into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 100 && waited; ++i) waited = driver->wait(std::nullopt, sink);
    const bool polled = driver->poll(sink);
    const bool released = driver->release();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(polled);
    EXPECT_FALSE(released);
    EXPECT_NE(said.find("lost the connection to display \"" + server.display() + "\""), std::string::npos) << said;
    // The capture spans the waits, the poll and the release, so one newline means that the later
    // calls failed without repeating the message.
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
}

}  // namespace
}  // namespace xtest
