// palette_desktop_test.cpp - the utility's colours from the desktop's theme, told by a settings
// manager (played here), from its first appearance; and its focus ring, shown only while its
// window is the active one.
#include "pm/x11/palette.h"
#include "tests/support/settings_manager.h"
#include "tests/support/shown_palette.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace xtest {
namespace {

using namespace std::chrono_literals;
using pm::x11::PaletteKind;
using pm::x11::paletteOf;

struct ThemeCase {
    const char* name;
    const char* theme;  // Net/ThemeName, or nullptr for no settings manager
    PaletteKind palette;
};

void PrintTo(const ThemeCase& c, std::ostream* out) { *out << c.name; }

class Theme : public testing::TestWithParam<ThemeCase> {};

TEST_P(Theme, TheWindowShowsThePalettesColoursAndItsXBackgroundsAreTheirs) {
    const ThemeCase& c = GetParam();
    const pm::x11::Palette& palette = paletteOf(c.palette);
    XServer server;
    std::optional<SettingsManager> settings;
    if (c.theme) settings.emplace(server, SettingsBytes().string("Net/ThemeName", c.theme).integer("Xft/DPI", 96 * 1024));
    Utility utility(server);
    utility.waitShown();
    ASSERT_TRUE(utility.sync()) << utility.said();
    const ShownColours shown = shownColours(server, utility, palette.text);
    EXPECT_EQ(shown.window, palette.window) << std::hex << shown.window;
    EXPECT_EQ(shown.face, palette.buttonFace) << std::hex << shown.face;
    EXPECT_TRUE(shown.textShown) << "no pixel of the text colour in the label";

    // The backgrounds the server clears the windows to before the utility paints them: the
    // client's, the button's, and the frame's (seen once the client is unmapped, and the
    // utility has repainted what that exposed).
    const xcb_window_t client = server.parent(utility.button());
    EXPECT_EQ(backgroundOf(server, client, 2, 2), palette.window);
    EXPECT_EQ(backgroundOf(server, utility.button(), 3, 15), palette.buttonFace);
    xcb_unmap_window(server.connection(), client);
    ASSERT_TRUE(utility.sync()) << utility.said();
    EXPECT_EQ(backgroundOf(server, utility.frame(), 2, 2), palette.window);
}

INSTANTIATE_TEST_SUITE_P(X11, Theme,
                         testing::Values(ThemeCase{"NoSettingsManager", nullptr, PaletteKind::Light},
                                         ThemeCase{"Adwaita", "Adwaita", PaletteKind::Light},
                                         ThemeCase{"AdwaitaDark", "Adwaita-dark", PaletteKind::Dark},
                                         ThemeCase{"HighContrast", "HighContrast", PaletteKind::HighContrast},
                                         ThemeCase{"HighContrastInverse", "HighContrastInverse",
                                                   PaletteKind::HighContrastInverse}),
                         [](const testing::TestParamInfo<ThemeCase>& theme) { return std::string(theme.param.name); });

// The theme changed while the utility waits: the window follows it at once, and the settings
// manager gone takes it back to the light palette; its search goes on all the while.
TEST(ThemeChange, FollowedWhileWaitingAndTheSearchGoesOn) {
    XServer server;
    SettingsManager settings(server, SettingsBytes().string("Net/ThemeName", "Adwaita").integer("Xft/DPI", 96 * 1024));
    Utility utility(server);
    utility.waitShown();
    ASSERT_TRUE(utility.sync()) << utility.said();
    const auto shows = [&](PaletteKind kind) {
        const pm::x11::Palette& palette = paletteOf(kind);
        const ShownColours shown = shownColours(server, utility, palette.text);
        return shown.window == palette.window && shown.face == palette.buttonFace && shown.textShown;
    };
    EXPECT_TRUE(shows(PaletteKind::Light));

    const struct {
        const char* theme;
        PaletteKind palette;
    } changes[] = {{"Adwaita-dark", PaletteKind::Dark}, {"HighContrastInverse", PaletteKind::HighContrastInverse},
                   {"Adwaita", PaletteKind::Light}, {"HighContrast", PaletteKind::HighContrast}};
    for (const auto& change : changes) {
        settings.publish(SettingsBytes().string("Net/ThemeName", change.theme).integer("Xft/DPI", 96 * 1024));
        // Two round trips: the first is answered once the change was read, the second once the
        // repaint it asked for was drawn.
        ASSERT_TRUE(utility.sync() && utility.sync()) << utility.said();
        EXPECT_TRUE(shows(change.palette)) << change.theme;
    }
    settings.end();
    ASSERT_TRUE(utility.sync() && utility.sync()) << utility.said();
    EXPECT_TRUE(shows(PaletteKind::Light)) << "the manager gone";

    ForeignWindow fax(server, kTargetTitle);
    expectTriggered(server, utility, fax.id());
}

// The focus ring's dots along its top row, inside the button's bevel.
int ringDots(XServer& server, Utility& utility) {
    const ScreenRect button = server.geometry(utility.button());
    const auto pixels = server.pixels(button);
    const uint32_t ring = paletteOf(PaletteKind::Light).focusRing;
    int dots = 0;
    for (int x = 6; x < button.width - 6; ++x) dots += pixels[static_cast<size_t>(4 * button.width + x)] == ring;
    return dots;
}

// Asks the manager to activate `window`, as a pager does.
void activate(XServer& server, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = server.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // from a pager
    xcb_send_event(server.connection(), 0, server.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    server.sync();
}

TEST(FocusRing, ShownOnlyWhileTheUtilitysWindowIsActive) {
    XServer server;
    const auto manager = startManager(server, Manager::Openbox);
    Utility utility(server);
    utility.waitShown();
    ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus";
    ASSERT_TRUE(utility.sync()) << utility.said();
    const int across = server.geometry(utility.button()).width - 12;
    EXPECT_GE(ringDots(server, utility), across / 3) << "no focus ring in the active window";

    // Another window, made active: the utility's button is drawn again without the ring.
    xcb_connection_t* c = server.connection();
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, server.root(), 300, 300, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, other);
    server.sync();
    ASSERT_TRUE(waitUntil([&] { return server.viewable(other); }, 10s));
    activate(server, other);
    ASSERT_TRUE(waitUntil([&] { return server.focus() == other; }, 10s)) << "the other window never got the focus";
    // Two round trips: the first is answered once the focus change was handled, the second once
    // the repaint it asked for was drawn.
    ASSERT_TRUE(utility.sync() && utility.sync()) << utility.said();
    EXPECT_EQ(ringDots(server, utility), 0) << "a focus ring in an inactive window";

    // The utility made active again: the ring is back.
    activate(server, utility.frame());
    ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus back";
    ASSERT_TRUE(utility.sync() && utility.sync()) << utility.said();
    EXPECT_GE(ringDots(server, utility), across / 3) << "no focus ring once active again";
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

}  // namespace
}  // namespace xtest
