// density_test.cpp - the utility at the desktop's density, as a real process on Xvfb: the X
// resources or a settings manager (played by the test) tell the density; the label is drawn at
// the text's size, every edge at the whole window scale, the button grown to hold its label and
// centred; the desktop changing while the utility waits; and the README's picture of its looks.
#include "tests/support/settings_manager.h"
#include "tests/support/utility_run.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace xtest {
namespace {

using namespace std::chrono_literals;

struct DensityCase {
    const char* name;
    const char* resources;  // for xrdb, or nullptr
    Settings settings;      // a settings manager's, when not empty
    int scale;              // the window scale the utility should draw at
    double text;            // the text's size, 1 for the standard one
};

void PrintTo(const DensityCase& c, std::ostream* out) { *out << c.name; }

bool dark(uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300; }

// Where the label's dark pixels lie in a button's pixels, within the focus indicator.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

Ink inkOf(const std::vector<uint32_t>& pixels, int width, int height, int s) {
    Ink ink;
    for (int y = 5 * s; y < height - 5 * s; ++y)
        for (int x = 5 * s; x < width - 5 * s; ++x) {
            if (!dark(pixels[static_cast<size_t>(y * width + x)])) continue;
            if (ink.top < 0) ink.top = y, ink.left = x, ink.right = x;
            ink.bottom = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

// The outline: `s` rows and columns all round, each one solid black, and the light bevel's
// first row solid white inside it. Drawn at a fraction of a pixel, they would be grey.
bool crispEdges(const std::vector<uint32_t>& pixels, int w, int h, int s) {
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; };
    for (int i = 0; i < s; ++i) {
        for (int x = 0; x < w; ++x)
            if (at(x, i) != 0 || at(x, h - 1 - i) != 0) return false;
        for (int y = 0; y < h; ++y)
            if (at(i, y) != 0 || at(w - 1 - i, y) != 0) return false;
    }
    for (int x = s; x < w - 2 * s; ++x)
        if (at(x, s) != 0xFFFFFF) return false;
    return true;
}

// The label's height at the standard density, measured once on the same fonts.
int standardLabelHeight();

struct Shape {
    ScreenRect outer, button, client;
    Ink ink;
};

// The utility's window once it is drawn with `s` pixels per unit: after a round trip through
// it, everything it was going to place is placed.
Shape shapeOf(XServer& server, Utility& utility, int s) {
    Shape shape;
    EXPECT_TRUE(utility.sync());
    waitUntil([&] { return server.outerGeometry(utility.frame()).width % (240 * s) == 0; }, 10s);
    shape.outer = server.outerGeometry(utility.frame());
    shape.button = server.geometry(utility.button());
    shape.client = server.geometry(server.parent(utility.button()));
    waitUntil([&] {
        shape.ink = inkOf(server.pixels(shape.button), shape.button.width, shape.button.height, s);
        return shape.ink.height() > 0;
    }, 10s);
    return shape;
}

void expectDrawnAt(XServer& server, const Shape& shape, const ScreenRect& outer, int s, double text,
                   const std::vector<uint32_t>& pixels) {
    const ScreenRect& b = shape.button;
    EXPECT_EQ(shape.outer, outer) << "outer frame " << shape.outer.width << "x" << shape.outer.height;
    EXPECT_EQ(b.width, 100 * s);
    EXPECT_GE(b.height, 30 * s);
    // The label at the text's size: its pixels as many as the standard label's times that size.
    const double expected = standardLabelHeight() * text;
    EXPECT_NEAR(shape.ink.height(), expected, std::max(2.0, 0.12 * expected)) << "label height";
    // Whole inside the face, clear of the focus indicator.
    EXPECT_GT(shape.ink.top, 5 * s) << "label cut at the top";
    EXPECT_LT(shape.ink.bottom, b.height - 5 * s - 1) << "label cut at the bottom";
    EXPECT_GT(shape.ink.left, 5 * s) << "label cut at the left";
    EXPECT_LT(shape.ink.right, b.width - 5 * s - 1) << "label cut at the right";
    EXPECT_TRUE(crispEdges(pixels, b.width, b.height, s)) << "edges between pixels";
    // Centred in the client area: off by no more than the unit the program's own centring leaves
    // aside, and the unit that halving a client grown by an odd number of units rounds away.
    const int left = b.x - shape.client.x, right = shape.client.x + shape.client.width - b.x - b.width;
    const int top = b.y - shape.client.y, bottom = shape.client.y + shape.client.height - b.y - b.height;
    EXPECT_GE(std::min({left, right, top, bottom}), 0);
    EXPECT_LE(std::abs(left - right), 3 * s) << left << " " << right;
    EXPECT_LE(std::abs(top - bottom), 3 * s) << top << " " << bottom;
    (void)server;
}

struct Drawn {
    std::vector<uint32_t> shot;  // the outer frame's pixels
    ScreenRect outer;
};

// Starts the utility on a desktop set as `c` says, checks how it is drawn, and ends it.
Drawn runAt(const DensityCase& c, Manager manager, bool check = true) {
    XServer server;
    const auto started = startManager(server, manager);
    if (c.resources) loadResources(server, c.resources);
    std::optional<SettingsManager> settings;
    if (!c.settings.empty()) settings.emplace(server, c.settings);
    Utility utility(server);
    utility.waitShown();
    const int s = c.scale;
    const Shape shape = shapeOf(server, utility, s);
    if (check) {
        expectDrawnAt(server, shape, {0, 0, 240 * s, 80 * s}, s, c.text, server.pixels(shape.button));
        ::testing::Test::RecordProperty("button", std::to_string(shape.button.width) + "x" +
                                                      std::to_string(shape.button.height));
        ::testing::Test::RecordProperty("label_height", shape.ink.height());
    }
    Drawn run{server.pixels(shape.outer), shape.outer};
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
    return run;
}

int standardLabelHeight() {
    static const int height = [] {
        XServer server;
        Utility utility(server);
        utility.waitShown();
        const int h = shapeOf(server, utility, 1).ink.height();
        utility.clickCancel();
        utility.waitExit();
        return h;
    }();
    return height;
}

const DensityCase kCases[] = {
    {"Resources96", "Xft.dpi: 96", {}, 1, 1.0},
    {"Resources120", "Xft.dpi: 120", {}, 1, 1.25},
    {"Resources144", "Xft.dpi: 144", {}, 1, 1.5},  // never a blurred 1.5x of the lines: larger text
    {"Resources192", "Xft.dpi: 192", {}, 2, 2.0},
    {"LargeText", nullptr, {{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 147456}}, 1, 1.5},
    {"Gnome2x", nullptr, {{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 196608}, {"Gdk/UnscaledDPI", 98304}}, 2, 2.0},
    // Absurd values: a scale of nought, a resolution beyond any screen, one below any text.
    {"AbsurdScaleAndResolution", "Xft.dpi: 10000", {{"Gdk/WindowScalingFactor", 0}, {"Xft/DPI", 10000 * 1024}}, 1, 1.0},
    {"AbsurdlySmall", nullptr, {{"Gdk/WindowScalingFactor", -2}, {"Xft/DPI", 30 * 1024}}, 1, 0.5},
};

class DensityOnScreen : public ::testing::TestWithParam<std::tuple<Manager, DensityCase>> {};

TEST_P(DensityOnScreen, LabelAtTheTextSizeEdgesOnWholePixelsButtonHoldsIt) {
    const auto& [manager, c] = GetParam();
    runAt(c, manager);
}

INSTANTIATE_TEST_SUITE_P(X11, DensityOnScreen,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& param) {
                             return managerName(std::get<0>(param.param)) + std::get<1>(param.param).name;
                         });

// The desktop changes while the utility waits, from the resources and from a settings manager
// that comes, changes, publishes garbage and goes: each change is followed at once (a round trip
// through the utility, then its new sizes); garbage keeps the look; and the utility still
// triggers exactly once afterwards.
TEST(DensityChange, FollowedWhileWaitingAndTheWaitGoesOn) {
    XServer server;
    const auto manager = startManager(server);
    loadResources(server, "Xft.dpi: 96");
    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    ASSERT_TRUE(utility.waitLooks(1)) << utility.said();
    const auto expectAt = [&](const char* step, int s, double text) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(utility.sync()) << utility.said();
        EXPECT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 0, 240 * s, 80 * s}; },
                              10s));
        // Drawn anew: the label's height is the new one.
        const double expected = standardLabelHeight() * text;
        Shape shape;
        EXPECT_TRUE(waitUntil([&] {
            shape = shapeOf(server, utility, s);
            return std::abs(shape.ink.height() - expected) <= std::max(2.0, 0.12 * expected);
        }, 10s)) << "label " << shape.ink.height() << " px high, " << expected << " expected";
        expectDrawnAt(server, shape, {0, 0, 240 * s, 80 * s}, s, text, server.pixels(shape.button));
    };
    expectAt("at the start", 1, 1.0);
    loadResources(server, "Xft.dpi: 192");
    expectAt("resources at 192 dpi", 2, 2.0);
    {
        SettingsManager settings(server, {{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 147456}});
        expectAt("a manager comes with large text", 1, 1.5);
        settings.publish({{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 196608}, {"Gdk/UnscaledDPI", 98304},
                          {"Gtk/FontName", 0, "DejaVu Sans Bold 11"}});
        expectAt("it changes to 2x and a bold font", 2, 2.0);
        settings.write({0x7F, 1, 2, 3, 4});
        expectAt("it publishes garbage: the look stays", 2, 2.0);
        settings.publish({{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 147456}});
        expectAt("it is still followed", 1, 1.5);
    }
    expectAt("it goes: the resources again", 2, 2.0);
    // The wait went on all the while, its timer untouched: the fax window is triggered once.
    ForeignWindow fax(server, kTargetTitle);
    expectTriggered(server, utility, fax.id());
}

// A settings manager that publishes change upon change, garbage among them, costs the utility
// one reading of the settings for the events at hand, not one per event. The changes are made
// with the server grabbed: the utility's first reading then waits until all of them are made,
// and its events for them all come before its answer.
TEST(DensityChange, ASpammingManagerIsReadOncePerBatch) {
    XServer server;
    SettingsManager settings(server, {{"Xft/DPI", 96 * 1024}});
    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    ASSERT_TRUE(utility.sync());
    const auto readings = [&] {
        int n = 0;
        for (size_t at = 0; (at = utility.said().find("desktop: settings read again", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    ASSERT_EQ(readings(), 0);
    constexpr int kChanges = 300;
    xcb_grab_server(server.connection());
    for (int i = 0; i < kChanges; ++i) {
        if (i % 3 == 1) settings.write({0xFF, 0, 0});
        else settings.publish({{"Gdk/WindowScalingFactor", 1 + i % 2}, {"Xft/DPI", (96 + i) * 1024}});
    }
    settings.publish({{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 192 * 1024}});
    xcb_ungrab_server(server.connection());
    server.sync();
    ASSERT_TRUE(utility.sync()) << utility.said();
    EXPECT_GE(readings(), 1);
    EXPECT_LE(readings(), 2) << "read once per event, not once per batch";
    EXPECT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 0, 480, 160}; }, 10s));
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

// The picture the README shows: the window at each density, under openbox, side by side; and
// in the dark and high-contrast themes a settings manager can name.
TEST(DensityPicture, TheWindowAtEachDensity) {
    const DensityCase looks[] = {
        kCases[0], kCases[1], kCases[2], kCases[4], kCases[5],
        {"Dark", nullptr, {{"Net/ThemeName", 0, "Adwaita-dark"}}, 1, 1.0},
        {"HighContrast", nullptr, {{"Net/ThemeName", 0, "HighContrast"}}, 1, 1.0},
    };
    constexpr int kGap = 12, kRowWidth = 4 * (240 + kGap);
    std::vector<Drawn> runs;
    for (const DensityCase& c : looks) runs.push_back(runAt(c, Manager::Openbox, false));
    // Laid out in rows as wide as four windows at 1x.
    std::vector<std::pair<int, int>> places;
    int x = kGap, y = kGap, rowHeight = 0, width = 0;
    for (const Drawn& run : runs) {
        if (x > kGap && x + run.outer.width > kRowWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        x += run.outer.width + kGap;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, run.outer.height);
    }
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, y + rowHeight + kGap);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (size_t i = 0; i < runs.size(); ++i) {
        Drawn& run = runs[i];
        cairo_surface_t* shot =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(run.shot.data()), CAIRO_FORMAT_RGB24,
                                                run.outer.width, run.outer.height, run.outer.width * 4);
        cairo_set_source_surface(cr, shot, places[i].first, places[i].second);
        cairo_paint(cr);
        cairo_surface_destroy(shot);
    }
    cairo_destroy(cr);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_EQ(cairo_surface_write_to_png(picture, SCREENSHOT_DIR "/vesk2-looks.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);
}

}  // namespace
}  // namespace xtest
