// The utility against a session bus that the test plays: one that has not answered when the
// window is due, one that sends what a bus may send besides the answers, one whose launcher
// starts after the utility. The bus is a socket of the test, at a path or at an abstract name,
// and the test answers the utility's calls itself, step by step.
#include "pm/x11/a11y/session_switch.h"
#include "tests/a11y/dbus_bytes.h"
#include "tests/a11y/fake_bus.h"
#include "tests/support/utility_run.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace dbustest;
using pm::x11::a11y::SessionSwitch;
using xtest::waitUntil;
using xtest::XServer;

class SessionBus : public testing::TestWithParam<Address> {
protected:
    FakeBus bus{GetParam()};
    XServer server;
    xtest::Utility utility{server, {"/usr/bin/env", "PM_DEBUG=1", "DBUS_SESSION_BUS_ADDRESS=" + bus.address()}};
};

TEST_P(SessionBus, TheWindowIsShownBeforeTheBusAnswersAndAccessibilityJoinsOnceItDoes) {
    // Not a byte has been answered (the connection is not even accepted): a utility that
    // waited for the bus before its window would not be shown now.
    utility.waitShown();
    ASSERT_TRUE(bus.acceptAndReadAuthentication());
    // What a bus may send besides the answers: each is passed by, none ends the reading.
    bus.send(message(4, {{200, 'r', "ay", 0, {3, 0, 0, 0, 1, 2, 3}}, {3, 's', "Something"}}, {}));
    bus.send(message(4, {{3, 's', "Large"}}, std::vector<uint8_t>(100 * 1024, 0)));
    bus.send(message(4, {{3, 'u', "", 7}}, {}));
    // On: the utility asks where the accessibility bus is, to join it.
    EXPECT_TRUE(bus.answerUntil("GetAddress", true)) << utility.said();
    EXPECT_TRUE(waitUntil([&] { return utility.said().find("a message larger than the switch reads") != std::string::npos; }, 10s))
        << utility.said();
    EXPECT_NE(utility.said().find("skipped: a header field of the wrong type"), std::string::npos) << utility.said();
    EXPECT_EQ(utility.said().find("no longer read"), std::string::npos) << utility.said();
    EXPECT_TRUE(utility.running());
}

TEST_P(SessionBus, ALauncherThatStartsAfterTheUtilityAlreadyOnIsJoined) {
    utility.waitShown();
    ASSERT_TRUE(bus.acceptAndReadAuthentication());
    // No launcher: the switch's reads fail, the utility stays off the accessibility bus.
    int gets = 0;
    while (gets < 2) {
        const auto call = bus.answerUntil("Get", std::nullopt);
        ASSERT_TRUE(call);
        bus.send(message(3, {{5, 'u', "", call->serial}, {4, 's', "org.freedesktop.DBus.Error.ServiceUnknown"}}, {}));
        ++gets;
    }
    // The launcher comes, with the switch on: the bus tells of its name's new owner.
    Bytes args{false, {}};
    for (const char* text : {"org.a11y.Bus", "", ":1.9"}) {
        args.u32(static_cast<uint32_t>(std::strlen(text)));
        args.text(text);
    }
    bus.send(message(4, {{3, 's', "NameOwnerChanged"}, {8, 'g', "sss"}}, args.b));
    EXPECT_TRUE(bus.answerUntil("GetAddress", true)) << utility.said();
}

INSTANTIATE_TEST_SUITE_P(Addresses, SessionBus, testing::Values(Address::Path, Address::Abstract),
                         [](const testing::TestParamInfo<Address>& address) {
                             return address.param == Address::Path ? "AtAPath" : "AtAnAbstractName";
                         });

}  // namespace
