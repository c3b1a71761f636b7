// portal_test.cpp - the utility's colours following the desktop portal's colour-scheme
// preference, with the test playing the session bus and the portal on it byte by byte: an
// answer turns the window dark, a change told by the portal turns it light again, a portal
// that never answers leaves it light and responsive.
#include "pm/x11/palette.h"
#include "tests/a11y/dbus_bytes.h"
#include "tests/a11y/fake_bus.h"
#include "tests/support/shown_palette.h"
#include "tests/support/utility_run.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbustest;
using pm::x11::PaletteKind;
using pm::x11::paletteOf;
using xtest::showsPalette;
using xtest::XServer;

// How the portal answers the first read: with ReadOne, or, being older, with an error that
// makes the utility ask with Read.
enum class Portal { ReadOne, OlderRead };

class PortalScheme : public testing::TestWithParam<Portal> {
protected:
    // Answers the utility's calls until it reads the colour scheme; the read's serial.
    uint32_t awaitRead() {
        const auto read = bus.answerUntil("ReadOne", false);
        EXPECT_TRUE(read) << utility.said();
        if (!read) return 0;
        EXPECT_NE(read->body.find("org.freedesktop.appearance"), std::string::npos);
        EXPECT_NE(read->body.find("color-scheme"), std::string::npos);
        if (GetParam() == Portal::ReadOne) return read->serial;
        bus.send(message(3, {{5, 'u', "", read->serial}, {4, 's', "org.freedesktop.DBus.Error.UnknownMethod"}}, {}));
        const auto older = bus.answerUntil("Read", false);
        EXPECT_TRUE(older) << utility.said();
        return older ? older->serial : 0;
    }
    // Two round trips through the utility: it has read the bus and asked for the repaint, then
    // drawn it.
    bool drawn() { return utility.sync() && utility.sync(); }

    FakeBus bus{Address::Path};
    XServer server;
    xtest::Utility utility{server, {"/usr/bin/env", "PM_DEBUG=1", "DBUS_SESSION_BUS_ADDRESS=" + bus.address()}};
};

TEST_P(PortalScheme, PreferDarkTurnsTheWindowDarkAndAChangeTurnsItLightAgain) {
    utility.waitShown();
    ASSERT_TRUE(bus.acceptAndReadAuthentication());
    const uint32_t read = awaitRead();
    ASSERT_TRUE(drawn());
    EXPECT_TRUE(showsPalette(server, utility, paletteOf(PaletteKind::Light))) << "not light before the portal answers";

    bus.send(schemeReply(read, pm::x11::kPreferDark, GetParam() == Portal::ReadOne ? 1 : 2, ":1.5"));
    ASSERT_TRUE(drawn()) << utility.said();
    EXPECT_TRUE(showsPalette(server, utility, paletteOf(PaletteKind::Dark))) << utility.said();
    // The windows' X backgrounds follow: what the server shows before a repaint is dark too.
    const xcb_window_t client = server.parent(utility.button());
    EXPECT_EQ(xtest::backgroundOf(server, client, 2, 2), paletteOf(PaletteKind::Dark).window);
    EXPECT_EQ(xtest::backgroundOf(server, utility.button(), 3, 15), paletteOf(PaletteKind::Dark).buttonFace);
    xcb_clear_area(server.connection(), 1, client, 0, 0, 0, 0);  // and the utility draws them again
    xcb_clear_area(server.connection(), 1, utility.button(), 0, 0, 0, 0);

    // Another program posing as the portal is not believed: the utility asks the portal again.
    bus.send(settingChanged("org.freedesktop.appearance", "color-scheme", pm::x11::kPreferLight, ":1.66"));
    const auto again = bus.answerUntil("ReadOne", false);
    ASSERT_TRUE(again) << utility.said();
    bus.send(schemeReply(again->serial, pm::x11::kPreferDark, 1, ":1.5"));
    ASSERT_TRUE(drawn()) << utility.said();
    EXPECT_TRUE(showsPalette(server, utility, paletteOf(PaletteKind::Dark))) << utility.said();

    // The portal tells of the change to light: every window is drawn light at once.
    bus.send(settingChanged("org.freedesktop.appearance", "color-scheme", pm::x11::kPreferLight, ":1.5"));
    ASSERT_TRUE(drawn()) << utility.said();
    EXPECT_TRUE(showsPalette(server, utility, paletteOf(PaletteKind::Light))) << utility.said();
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), xtest::kRanNormally) << utility.said();
}

TEST_P(PortalScheme, APortalThatNeverAnswersLeavesTheWindowLightAndResponsive) {
    utility.waitShown();
    ASSERT_TRUE(bus.acceptAndReadAuthentication());
    awaitRead();  // and never answered
    ASSERT_TRUE(drawn()) << "the utility does not answer while the portal is silent";
    EXPECT_TRUE(showsPalette(server, utility, paletteOf(PaletteKind::Light)));
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), xtest::kRanNormally) << utility.said();
}

INSTANTIATE_TEST_SUITE_P(Portals, PortalScheme, testing::Values(Portal::ReadOne, Portal::OlderRead),
                         [](const testing::TestParamInfo<Portal>& portal) {
                             return portal.param == Portal::ReadOne ? "ReadOne" : "OlderRead";
                         });

}  // namespace
