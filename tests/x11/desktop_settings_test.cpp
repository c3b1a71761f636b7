// desktop_settings_test.cpp - reading the desktop's scale and choosing the screen origin, on
// data alone: XSETTINGS properties as managers write them (and as they must not), X
// resources, and monitor layouts.
#include "pm/x11/desktop_scale.h"
#include "pm/x11/monitors.h"
#include "pm/x11/xsettings.h"
#include "tests/support/xsettings_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace xtest {
namespace {

using pm::x11::IntegerSettings;

// The builder's bytes are parsed once per byte order. A colour setting sits between the others and
// turns up in neither result, so the parser has to step over its value to reach what follows. The
// -1 shows that integers are read as signed.
TEST(XSettings, ReadsIntegersAndStringsPastColoursInEitherByteOrder) {
    for (bool big : {false, true}) {
        SettingsBytes b(big);
        b.string("Net/ThemeName", "Adwaita").colour("Gtk/Colour").integer("Gdk/WindowScalingFactor", 2)
            .integer("Xft/DPI", 196608).integer("Xft/Antialias", -1).string("Gtk/FontName", "Cantarell 11");
        pm::x11::StringSettings strings;
        const auto settings = pm::x11::parseXSettings(b.bytes(), &strings);
        ASSERT_TRUE(settings) << (big ? "big-endian" : "little-endian");
        EXPECT_EQ(*settings, (IntegerSettings{{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 196608}, {"Xft/Antialias", -1}}));
        EXPECT_EQ(strings, (pm::x11::StringSettings{{"Gtk/FontName", "Cantarell 11"}, {"Net/ThemeName", "Adwaita"}}));
        // Cut inside its last string, the property is refused and gives no strings.
        const std::vector<uint8_t> whole = b.bytes();
        // The map starts with an entry of its own, so the check below tells "left untouched on
        // refusal" from "cleared on refusal".
        pm::x11::StringSettings none{{"kept", "as it was"}};
        // "Cantarell 11" is 12 bytes long and takes no padding, so dropping four bytes removes the
        // text "l 11" itself, not filler.
        EXPECT_FALSE(pm::x11::parseXSettings({whole.data(), whole.size() - 4}, &none));
        EXPECT_EQ(none, (pm::x11::StringSettings{{"kept", "as it was"}}));
    }
}

// Names and strings whose length is a multiple of four take no padding: the setting after them
// is read where it starts.
TEST(XSettings, ReadsPastFieldsThatNeedNoPadding) {
    SettingsBytes b;
    // The lengths are 8 and 4, then 12 and 12. A reader that added 4 - n % 4 bytes would skip four
    // too many after each field and miss Xft/DPI.
    b.string("Xft/RGBA", "rgba").string("Gtk/FontName", "Cantarell 11").integer("Xft/DPI", 98304);
    EXPECT_EQ(pm::x11::parseXSettings(b.bytes()), (IntegerSettings{{"Xft/DPI", 98304}}));
}

// Each damaged copy starts from one valid property holding a single integer, so a refusal comes
// from the one thing changed in it.
TEST(XSettings, RefusesWhatIsNotLaidOutAsTheFormatSays) {
    SettingsBytes good;
    good.integer("Xft/DPI", 196608);
    const std::vector<uint8_t> whole = good.bytes();
    // Every cut short of the whole.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(pm::x11::parseXSettings({whole.data(), n})) << "cut at " << n;
    // A count beyond what is there, or beyond any manager.
    SettingsBytes more = good;
    // Only one setting is present, so reading a second would start at the very end of the data.
    more.setCount(2);
    EXPECT_FALSE(pm::x11::parseXSettings(more.bytes()));
    more.setCount(0xFFFFFFFF);
    EXPECT_FALSE(pm::x11::parseXSettings(more.bytes()));
    // An unknown byte order or setting type.
    auto order = whole;
    // Byte 0 names the byte order, and only 0 and 1 are defined.
    order[0] = 2;
    EXPECT_FALSE(pm::x11::parseXSettings(order));
    auto type = whole;
    // The header takes 12 bytes, so offset 12 is the first setting's type. Types 0, 1 and 2 are
    // integer, string and colour.
    type[12] = 3;
    EXPECT_FALSE(pm::x11::parseXSettings(type));
    // A name length that runs past the end.
    auto name = whole;
    // Offsets 14 and 15 hold the name's length. With both bytes at 0xFF it reads as 65535 in
    // either byte order.
    name[14] = 0xFF;
    name[15] = 0xFF;
    EXPECT_FALSE(pm::x11::parseXSettings(name));
    // No settings at all is a valid, empty list.
    EXPECT_EQ(pm::x11::parseXSettings(SettingsBytes().bytes()), IntegerSettings{});
}

struct ResourceCase {
    const char* resources;
    // Empty when the text yields no usable resolution, which is distinct from any number.
    std::optional<double> dpi;
};

class Resources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(Resources, XftDpiAsXrdbLoadsIt) { EXPECT_EQ(pm::x11::resourceDpi(GetParam().resources), GetParam().dpi); }

// A repeated entry takes its last value (96 then 192 gives 192), and the loose "*dpi" matches too.
// Blanks after the number are accepted, but other trailing text, as in "192x", voids it.
INSTANTIATE_TEST_SUITE_P(X11, Resources,
                         ::testing::Values(ResourceCase{"", std::nullopt}, ResourceCase{"Xft.dpi:\t192\n", 192.0},
                                           ResourceCase{"Xcursor.size:\t48\nXft.dpi:  144  \nXft.hinting:\t1\n", 144.0},
                                           ResourceCase{"*dpi: 120", 120.0}, ResourceCase{"Xft.dpi: 96\nXft.dpi: 192", 192.0},
                                           ResourceCase{"Xft.dpi: many", std::nullopt},
                                           ResourceCase{"Xft.dpi: 192x", std::nullopt},
                                           ResourceCase{"Xft.dpi: 1e9", std::nullopt},
                                           ResourceCase{"Xft.dpi: nan", std::nullopt},
                                           ResourceCase{"Xft.dpix: 192", std::nullopt},
                                           ResourceCase{"Xft.dpi 192", std::nullopt}));

struct DensityCase {
    const char* name;
    // No value means no manager runs. A map without the wanted keys is another case: the resources
    // then fill in, as in manager_without_resolution.
    std::optional<IntegerSettings> settings;  // a settings manager's, when one runs
    std::optional<double> resources;          // Xft.dpi from the resources
    int windowScale;
    // The full text resolution with the window scale already in it: 192 at scale 2 is
    // standard-size text.
    double textDpi;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const DensityCase& c, std::ostream* out) { *out << c.name; }

class Density : public ::testing::TestWithParam<DensityCase> {};

TEST_P(Density, WholeWindowScaleTextAtAnyFraction) {
    const DensityCase& c = GetParam();
    const pm::x11::DesktopDensity density = pm::x11::desktopDensity(c.settings, c.resources);
    EXPECT_EQ(density.windowScale, c.windowScale);
    EXPECT_DOUBLE_EQ(density.textDpi, c.textDpi);
}

// Xft/DPI counts 1024ths, so 147456 means 144 dpi. Without a scale from the manager, the window
// scale is the whole part of dpi / 96: 168 gives 1 and 288 gives 3, while the text keeps its exact
// dpi. Results are held to 48 to 768 dpi and a scale of at most 8, so 24 becomes 48 and 1900
// becomes 768. A scale alone implies its resolution: 2 gives 2 * 96 = 192.
INSTANTIATE_TEST_SUITE_P(
    X11, Density,
    ::testing::Values(
        DensityCase{"nothing", std::nullopt, std::nullopt, 1, 96},
        DensityCase{"resources_96", std::nullopt, 96.0, 1, 96},
        DensityCase{"resources_120", std::nullopt, 120.0, 1, 120},
        DensityCase{"resources_144_never_rounded_up", std::nullopt, 144.0, 1, 144},
        DensityCase{"resources_168", std::nullopt, 168.0, 1, 168},
        DensityCase{"resources_192", std::nullopt, 192.0, 2, 192},
        DensityCase{"resources_288", std::nullopt, 288.0, 3, 288},
        DensityCase{"resources_small", std::nullopt, 24.0, 1, 48},
        DensityCase{"resources_huge", std::nullopt, 1900.0, 8, 768},
        DensityCase{"large_text", IntegerSettings{{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 147456}}, 96.0, 1, 144},
        DensityCase{"gnome_2x", IntegerSettings{{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 196608},
                                                {"Gdk/UnscaledDPI", 98304}}, std::nullopt, 2, 192},
        DensityCase{"gnome_2x_large_text", IntegerSettings{{"Gdk/WindowScalingFactor", 2}, {"Xft/DPI", 294912},
                                                           {"Gdk/UnscaledDPI", 147456}}, std::nullopt, 2, 288},
        DensityCase{"scale_without_resolution", IntegerSettings{{"Gdk/WindowScalingFactor", 2}}, std::nullopt, 2, 192},
        DensityCase{"manager_dpi_only", IntegerSettings{{"Xft/DPI", 144 * 1024}}, std::nullopt, 1, 144},
        DensityCase{"manager_over_resources", IntegerSettings{{"Gdk/WindowScalingFactor", 1}, {"Xft/DPI", 98304}},
                    192.0, 1, 96},
        DensityCase{"manager_without_resolution", IntegerSettings{{"Net/CursorBlink", 1}}, 192.0, 2, 192},
        // Values that are no resolution or scale are passed over.
        DensityCase{"dpi_default", IntegerSettings{{"Xft/DPI", -1}}, 192.0, 2, 192},
        DensityCase{"dpi_zero", IntegerSettings{{"Xft/DPI", 0}}, std::nullopt, 1, 96},
        DensityCase{"dpi_10000", IntegerSettings{{"Xft/DPI", 10000 * 1024}}, 120.0, 1, 120},
        DensityCase{"scale_zero", IntegerSettings{{"Gdk/WindowScalingFactor", 0}}, 192.0, 2, 192},
        DensityCase{"scale_negative", IntegerSettings{{"Gdk/WindowScalingFactor", -3}}, std::nullopt, 1, 96},
        DensityCase{"scale_1000", IntegerSettings{{"Gdk/WindowScalingFactor", 1000}}, std::nullopt, 8, 768},
        DensityCase{"resources_nan", std::nullopt, std::numeric_limits<double>::quiet_NaN(), 1, 96},
        DensityCase{"unscaled_without_scale", IntegerSettings{{"Gdk/UnscaledDPI", 98304}, {"Xft/DPI", 122880}},
                    std::nullopt, 1, 120}),
    [](const ::testing::TestParamInfo<DensityCase>& p) { return std::string(p.param.name); });

using pm::x11::Monitor;
using pm::x11::Point;

struct OriginCase {
    const char* name;
    std::vector<Monitor> monitors;
    // Empty when no work area is known; the choice then rests on the monitors alone.
    std::optional<pm::Rect> workArea;
    Point origin;
};

class Origin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(Origin, OnAMonitorTheUserCanSee) {
    const OriginCase& c = GetParam();
    const Point origin = pm::x11::screenOrigin(c.monitors, c.workArea);
    EXPECT_EQ(origin, c.origin);
    // With an empty list onAnyMonitor answers true for any rectangle, so the check would prove
    // nothing there.
    if (!c.monitors.empty()) {
        EXPECT_TRUE(pm::x11::onAnyMonitor({origin.x, origin.y, 1, 1}, c.monitors));
    }
}

// Together these two leave the corner (0, 0) uncovered: kLow starts 300 px down and kTop 1024 px
// to the right.
const Monitor kLow{{0, 300, 1024, 768}, false};
const Monitor kTop{{1024, 0, 1920, 1080}, false};

// A work area's corner is used if it lies on a monitor: (0, 330) is on kLow, but (3000, 0) is past
// kTop's right edge at 2944 and is ignored. Otherwise (0, 0) is kept if covered, even by the
// second monitor listed. Failing that, the primary's corner wins, then the nearest monitor's: kLow
// is 300 px away, kTop 1024. The origin may be negative, as in left_of_the_corner.
INSTANTIATE_TEST_SUITE_P(
    X11, Origin,
    ::testing::Values(OriginCase{"no_monitors_known", {}, std::nullopt, {0, 0}},
                      OriginCase{"corner_on_one", {{{0, 0, 1920, 1080}, false}}, std::nullopt, {0, 0}},
                      OriginCase{"corner_on_the_second", {kTop, {{0, 0, 1024, 768}, false}}, std::nullopt, {0, 0}},
                      OriginCase{"nearest", {kTop, kLow}, std::nullopt, {0, 300}},
                      OriginCase{"primary", {kLow, {kTop.area, true}}, std::nullopt, {1024, 0}},
                      OriginCase{"below_a_panel", {kTop, kLow}, pm::Rect{0, 330, 2944, 738}, {0, 330}},
                      OriginCase{"work_area_elsewhere", {kLow, kTop}, pm::Rect{3000, 0, 10, 10}, {0, 300}},
                      OriginCase{"left_of_the_corner", {{{-1920, 0, 1920, 1080}, false}, {{0, 500, 800, 600}, false}},
                                 std::nullopt, {-1920, 0}}),
    [](const ::testing::TestParamInfo<OriginCase>& p) { return std::string(p.param.name); });

TEST(Monitors, AWindowOverlappingAnyMonitorIsOnOne) {
    const std::vector<Monitor> monitors{kLow, kTop};
    EXPECT_FALSE(pm::x11::onAnyMonitor({0, 0, 240, 80}, monitors));
    // Rows 221 to 300 are covered, so just the last one reaches kLow, which starts at 300.
    EXPECT_TRUE(pm::x11::onAnyMonitor({0, 221, 240, 80}, monitors));
    EXPECT_TRUE(pm::x11::onAnyMonitor({808, 0, 240, 80}, monitors));  // 216 of 240 over none, yet seen
    // The right edge is 784 + 240 = 1024, where kTop begins. Touching without sharing a pixel is
    // no overlap.
    EXPECT_FALSE(pm::x11::onAnyMonitor({784, 0, 240, 80}, monitors));
    // With no monitors known, every window counts as visible, so a missing layout never marks one
    // as off screen.
    EXPECT_TRUE(pm::x11::onAnyMonitor({0, 0, 240, 80}, {}));
}

}  // namespace
}  // namespace xtest
