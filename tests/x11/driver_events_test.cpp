// driver_events_test.cpp - what the driver reports to the core: pointer, keys, close requests,
// exposure and messages posted by other programs.
#include "tests/x11/driver_fixture.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

namespace xtest {
namespace {

using Kind = RecordedEvent::Kind;

// Drives the X11 driver from outside and checks what it hands to the recording sink. SetUp builds
// a frame, its client and one push button and waits until the server shows them. Each test then
// causes input through the server's own connection, or a change through the driver, and pumps the
// driver until the sink holds the expected events. Nothing reaches the sink unless the driver is
// pumped, so every check follows a pump.
class EventTest : public DriverTest {
protected:
    // The utility's window: a frame with a client and a 100 x 30 push button on it.
    void SetUp() override {
        window_ = createFrame({0, 0, 240, 80}, "Events");
        button_ = driver_->createWindow(
            windowSpec(window_.client, pm::WidgetKind::PushButton, 257, "~Cancel", {65, 9, 100, 30}, true));
        ASSERT_NE(button_, NULLHANDLE);
        // A window is viewable only when all its ancestors are mapped too, so this one wait covers
        // frame, client and button.
        ASSERT_TRUE(pump([&] { return server_.viewable(button_); }));
        if (GetParam() == Manager::Openbox) {
            ASSERT_TRUE(waitManaged(server_, {window_.frame}));
        }
    }

    // Any of the three windows may hold the focus; the key test expects its events at the frame in
    // each case.
    bool focused() {
        const auto f = server_.focus();
        return f && (*f == window_.frame || *f == window_.client || *f == button_);
    }

    TestFrame window_;
    HWND button_ = NULLHANDLE;
};

TEST_P(EventTest, ClickOnTheButtonReportsPressAndReleaseInItsCoordinates) {
    // Read from the server at click time, since a manager's decorations can shift the button. A
    // click at b.x + 10, b.y + 5 must come back as 10, 5.
    const ScreenRect b = server_.geometry(button_);
    server_.click(b.x + 10, b.y + 5);
    ASSERT_TRUE(pump([&] { return sink_.ofKind(Kind::Button).size() >= 2; }));
    const auto buttons = sink_.ofKind(Kind::Button);
    // The pump stops at two or more; the exact count catches a duplicate report.
    ASSERT_EQ(buttons.size(), 2u);
    for (const auto& e : buttons) {
        EXPECT_EQ(e.hwnd, button_);
        EXPECT_EQ(e.button, 1);
        EXPECT_EQ(e.x, 10);
        EXPECT_EQ(e.y, 5);
    }
    EXPECT_TRUE(buttons[0].down);
    EXPECT_FALSE(buttons[1].down);
}

// The first two fields are what is typed, the other three what the driver must report. A
// virtualKey of 0 means a plain character.
struct KeyCase {
    uint32_t keysym;
    unsigned held;
    uint32_t codepoint;
    ULONG virtualKey;
    ULONG modifiers;
};

TEST_P(EventTest, KeysArriveAsCharactersWithModifiersAtTheFrame) {
    // createFrame only asks for activation, and keys typed before the focus arrives would miss the
    // window.
    ASSERT_TRUE(pump([&] { return focused(); })) << "the frame never got the focus";
    const KeyCase cases[] = {
        {XKB_KEY_c, kAltKey, 'c', 0, pm::kAlt},
        {XKB_KEY_C, kAltKey, 'C', 0, pm::kAlt | pm::kShift},
        {XKB_KEY_x, kNoModifier, 'x', 0, 0},
        // The letter, not a control code: accelerators and the simulated desktop see the same.
        {XKB_KEY_c, kControlKey, 'c', 0, pm::kControl},
        {XKB_KEY_Escape, kNoModifier, 0x1B, VK_ESC, 0},
        {XKB_KEY_Return, kNoModifier, '\r', VK_NEWLINE, 0},
    };
    for (const KeyCase& k : cases) {
        // Otherwise the previous case's key would satisfy the pump at once.
        sink_.events.clear();
        server_.key(k.keysym, k.held);
        ASSERT_TRUE(pump([&] { return !sink_.ofKind(Kind::Key).empty(); })) << "keysym " << k.keysym;
        const auto keys = sink_.ofKind(Kind::Key);
        ASSERT_EQ(keys.size(), 1u) << "keysym " << k.keysym;
        EXPECT_EQ(keys[0].hwnd, window_.frame);
        EXPECT_EQ(keys[0].codepoint, k.codepoint) << "keysym " << k.keysym;
        EXPECT_EQ(keys[0].virtualKey, k.virtualKey) << "keysym " << k.keysym;
        EXPECT_EQ(keys[0].modifiers, k.modifiers) << "keysym " << k.keysym;
    }
}

TEST_P(EventTest, CloseRequestOfTheManagerReachesTheFrame) {
    server_.requestClose(window_.frame);
    ASSERT_TRUE(pump([&] { return !sink_.ofKind(Kind::Close).empty(); }));
    EXPECT_EQ(sink_.ofKind(Kind::Close)[0].hwnd, window_.frame);
}

TEST_P(EventTest, EveryVisibleWindowIsExposed) {
    auto exposed = [&](HWND hwnd) -> bool {
        const auto all = sink_.ofKind(Kind::Exposed);
        return std::ranges::any_of(all, [&](const RecordedEvent& e) { return e.hwnd == hwnd; });
    };
    EXPECT_TRUE(pump([&] { return exposed(window_.client) && exposed(button_); }));
    // Drops the first exposures, so that only a redraw caused by the disabling can end the next
    // pump.
    sink_.events.clear();
    driver_->setEnabled(button_, false);  // the button must be drawn again, greyed
    EXPECT_TRUE(pump([&] { return exposed(button_); }));
}

TEST_P(EventTest, MessagesPostedByAnotherProgramArriveInOrder) {
    const xcb_atom_t postMsg = server_.atom("_PM_POSTMSG");
    auto post = [&](uint32_t msg, uint32_t mp1, uint32_t mp2) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_.client;
        event.type = postMsg;
        event.data.data32[0] = msg;
        event.data.data32[1] = mp1;
        event.data.data32[2] = mp2;
        // With an empty event mask the X server delivers the event to the client that created the
        // window, here the driver, though another connection sends it.
        xcb_send_event(server_.connection(), 0, window_.client, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    };
    post(WM_COMMAND, 257, 3);
    // Both parameters have the top bit set: widened with a sign, 0x80000000 would no longer
    // compare equal.
    post(WM_USER + 7, 0xFFFFFFFF, 0x80000000);
    server_.sync();
    ASSERT_TRUE(pump([&] { return sink_.ofKind(Kind::Message).size() >= 2; }));
    const auto messages = sink_.ofKind(Kind::Message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].hwnd, window_.client);
    EXPECT_EQ((std::vector<ULONG>{messages[0].msg, messages[0].mp1, messages[0].mp2}),
              (std::vector<ULONG>{WM_COMMAND, 257, 3}));
    EXPECT_EQ((std::vector<ULONG>{messages[1].msg, messages[1].mp1, messages[1].mp2}),
              (std::vector<ULONG>{WM_USER + 7, 0xFFFFFFFF, 0x80000000}));
}

INSTANTIATE_TEST_SUITE_P(X11, EventTest, ::testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace xtest
