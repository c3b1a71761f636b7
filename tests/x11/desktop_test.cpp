// desktop_test.cpp - the utility on today's desktops, as a real process on Xvfb: a desktop
// scale told by the X resources or by a settings manager (written here), RandR 1.5 monitors
// that leave the screen's corner on none, and monitors that change while it waits.
#include "tests/support/utility_run.h"
#include "tests/support/xsettings_bytes.h"

#include <cairo.h>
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

// An XSETTINGS manager as the test writes it: a window holding _XSETTINGS_SETTINGS that owns
// the screen's selection, with integer settings only.
class SettingsManager {
public:
    SettingsManager(XServer& server, const std::vector<std::pair<std::string, int32_t>>& settings) {
        xcb_connection_t* c = server.connection();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, server.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        SettingsBytes written;
        for (const auto& [name, value] : settings) written.integer(name, value);
        const std::vector<uint8_t> data = written.bytes();
        const xcb_atom_t property = server.atom("_XSETTINGS_SETTINGS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                            static_cast<uint32_t>(data.size()), data.data());
        xcb_set_selection_owner(c, window_, server.atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        server.sync();
    }

private:
    xcb_window_t window_ = 0;
};

struct ScaleCase {
    const char* name;
    const char* resources;  // for xrdb, or nullptr
    std::vector<std::pair<std::string, int32_t>> settings;  // a settings manager's, when not empty
    int scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

// The rows that the label's dark pixels span inside the button, between its bevel and the
// focus indicator; 0 when there are none.
int labelHeight(const std::vector<uint32_t>& pixels, const ScreenRect& button, int scale) {
    int top = -1, bottom = -1;
    for (int y = 5 * scale + 1; y < button.height - 5 * scale - 1; ++y)
        for (int x = 5 * scale + 1; x < button.width - 5 * scale - 1; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y * button.width + x)];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 300) continue;
            if (top < 0) top = y;
            bottom = y;
        }
    return top < 0 ? 0 : bottom - top + 1;
}

class DesktopScale : public ::testing::TestWithParam<std::tuple<Manager, ScaleCase>> {};

TEST_P(DesktopScale, FrameButtonAndLabelGrowByTheScale) {
    const auto& [manager, c] = GetParam();
    XServer server;
    const auto started = startManager(server, manager);
    if (c.resources) runOn(server, std::string("sh -c 'echo \"") + c.resources + "\" | xrdb -nocpp -merge'");
    std::optional<SettingsManager> settings;
    if (!c.settings.empty()) settings.emplace(server, c.settings);

    Utility utility(server);
    utility.waitShown();
    const int s = c.scale;
    EXPECT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 0, 240 * s, 80 * s}; }, 10s))
        << "outer frame " << server.outerGeometry(utility.frame()).width << "x"
        << server.outerGeometry(utility.frame()).height;
    const ScreenRect button = server.geometry(utility.button());
    EXPECT_EQ(button.width, 100 * s);
    EXPECT_EQ(button.height, 30 * s);
    // Centred in the client area within a pixel or two of the scale.
    const ScreenRect client = server.geometry(server.parent(utility.button()));
    EXPECT_LE(std::abs((button.x - client.x) - (client.x + client.width - button.x - button.width)), 2 * s);
    // The label, measured in pixels: a 12-unit font is about 9 pixels from the top of C to the
    // underline at 1x.
    int height = 0;
    EXPECT_TRUE(waitUntil([&] { return (height = labelHeight(server.pixels(button), button, s)) > 0; }, 10s));
    EXPECT_GE(height, 9 * s - 1);
    EXPECT_LE(height, 12 * s);
    RecordProperty("label_height", height);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    server.saveScreenshot(std::string(SCREENSHOT_DIR) + "/scale-" + managerName(manager) + c.name + ".png",
                          server.outerGeometry(utility.frame()));
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

// The picture the README shows: the window at 1x beside the window at 2x, under openbox.
TEST(DesktopScalePicture, OneBesideTwo) {
    std::vector<std::vector<uint32_t>> shots;
    std::vector<ScreenRect> areas;
    for (const char* dpi : {"96", "192"}) {
        XServer server;
        const auto manager = startManager(server);
        runOn(server, std::string("sh -c 'echo \"Xft.dpi: ") + dpi + "\" | xrdb -nocpp -merge'");
        Utility utility(server);
        utility.waitShown();
        const ScreenRect button = server.geometry(utility.button());
        ASSERT_TRUE(waitUntil([&] { return labelHeight(server.pixels(button), button, button.width / 100) > 0; }, 10s));
        const ScreenRect outer = server.outerGeometry(utility.frame());
        areas.push_back({0, 0, outer.width, outer.height});
        shots.push_back(server.pixels(outer));
        utility.clickCancel();
        EXPECT_EQ(utility.waitExit(), kRanNormally);
    }
    ASSERT_EQ(areas[0], (ScreenRect{0, 0, 240, 80}));
    ASSERT_EQ(areas[1], (ScreenRect{0, 0, 480, 160}));
    constexpr int gap = 16;
    const int width = gap + 240 + gap + 480 + gap, height = gap + 160 + gap;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    int x = gap;
    for (size_t i = 0; i < shots.size(); ++i) {
        cairo_surface_t* shot = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(shots[i].data()), CAIRO_FORMAT_RGB24, areas[i].width, areas[i].height,
            areas[i].width * 4);
        cairo_set_source_surface(cr, shot, x, gap);
        cairo_paint(cr);
        cairo_surface_destroy(shot);
        x += areas[i].width + gap;
    }
    cairo_destroy(cr);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_EQ(cairo_surface_write_to_png(picture, SCREENSHOT_DIR "/vesk2-1x-beside-2x.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);
}

const ScaleCase kScales[] = {
    {"Nothing", nullptr, {}, 1},
    {"Resources96", "Xft.dpi: 96", {}, 1},
    {"Resources144", "Xft.dpi: 144", {}, 2},  // round(1.5): a whole scale, never a blurred half
    {"Resources192", "Xft.dpi: 192", {}, 2},
    {"Resources288", "Xft.dpi: 288", {}, 3},
    {"SettingsAsGnomeAt2x", nullptr, {{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 196608}}, 2},
    {"SettingsDpi144Only", nullptr, {{"Xft/DPI", 144 * 1024}}, 2},
    {"SettingsDpi96Only", nullptr, {{"Xft/DPI", 96 * 1024}}, 1},
    // A settings manager runs: its word counts, not the resources'.
    {"SettingsOneOverResources192", "Xft.dpi: 192", {{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 98304}}, 1},
    // One that tells neither: the resources decide.
    {"SettingsWithoutScaleResources192", "Xft.dpi: 192", {{"Net/CursorBlink", 1}}, 2},
};

INSTANTIATE_TEST_SUITE_P(X11, DesktopScale,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox),
                                            ::testing::ValuesIn(kScales)),
                         [](const auto& param) {
                             return managerName(std::get<0>(param.param)) + std::get<1>(param.param).name;
                         });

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
