// What programs rely on the window layer for, on the simulated desktop.
#include "pm/pm.h"
#include "pm/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

using pm::sim::Event;
using Kind = pm::sim::Event::Kind;

namespace {

struct Seen {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
};
std::vector<Seen>* seen = nullptr;
MRESULT eraseAnswer = MRFROMLONG(TRUE);

// A client procedure that records what reaches it and leaves the rest to the layer.
MRESULT EXPENTRY recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (seen && msg != WM_PAINT && msg != WM_SIZE) seen->push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    if (msg == WM_ERASEBACKGROUND) return eraseAnswer;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Layer : public testing::Test {
protected:
    pm::sim::Desktop desktop;
    std::vector<Seen> messages;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;

    void SetUp() override {
        seen = &messages;
        eraseAnswer = MRFROMLONG(TRUE);
        pm::useDriver(desktop.connect());
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "testWindow", recordingProc, 0, 0));
    }
    void TearDown() override {
        seen = nullptr;
        if (hab != NULLHANDLE) {
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        }
    }
    void makeFrame(ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST) {
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "testWindow", "Test", 0, NULLHANDLE, 1, &client);
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_NE(client, NULLHANDLE);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 240, 80, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    }
    // Runs the loop until WM_QUIT; returns the messages dispatched, by id.
    std::vector<ULONG> loop() {
        std::vector<ULONG> ids;
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            if (qmsg.msg != WM_PAINT) ids.push_back(qmsg.msg);
            WinDispatchMsg(hab, &qmsg);
        }
        return ids;
    }
    std::vector<ULONG> seenIds(ULONG msg) const {
        std::vector<ULONG> out;
        for (const auto& m : messages)
            if (m.msg == msg) out.push_back(m.mp1);
        return out;
    }
};

TEST_F(Layer, PostedMessagesComeBeforeTimersAndQuitEndsTheLoop) {
    makeFrame();
    WinStartTimer(hab, client, 7, 100);
    desktop.at(300, [this](pm::sim::Desktop&) {
        WinPostMsg(client, WM_USER + 1, MPVOID, MPVOID);
        WinPostMsg(client, WM_QUIT, MPVOID, MPVOID);
        WinPostMsg(client, WM_USER + 2, MPVOID, MPVOID);
    });
    // At 300 ms the timer is due as well; the posted messages win, and WM_QUIT stops the loop
    // before the message posted after it and before the timer.
    const auto ids = loop();
    EXPECT_EQ(ids, (std::vector<ULONG>{WM_TIMER, WM_TIMER, WM_USER + 1})) << ids.size();
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, ULONG{WM_USER + 2});
}

TEST_F(Layer, TimersTickUntilStoppedAndRestartWithANewPeriod) {
    makeFrame();
    EXPECT_EQ(WinStartTimer(hab, client, 9, 100), 9u);
    EXPECT_EQ(WinStartTimer(hab, client, 9, 250), 9u);  // restarts: the first tick is 250 ms away
    EXPECT_EQ(WinStartTimer(hab, NULLHANDLE, 9, 100), 0u);
    desktop.at(900, [this](pm::sim::Desktop&) { WinPostMsg(client, WM_QUIT, MPVOID, MPVOID); });
    std::vector<uint64_t> ticks;
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        if (qmsg.msg != WM_TIMER) continue;
        ticks.push_back(desktop.now());
        EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), 9);
        if (ticks.size() == 3) {
            EXPECT_TRUE(WinStopTimer(hab, client, 9));
        }
    }
    EXPECT_EQ(ticks, (std::vector<uint64_t>{250, 500, 750}));
    EXPECT_FALSE(WinStopTimer(hab, client, 9));
}

TEST_F(Layer, FrameHandsCommandsAndCloseToItsClient) {
    makeFrame();
    WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(42), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    desktop.closeAt(10);
    const auto ids = loop();
    EXPECT_EQ(seenIds(WM_COMMAND), (std::vector<ULONG>{42}));
    // The close request reaches the client as WM_CLOSE, whose default processing quits.
    ASSERT_EQ(seenIds(WM_CLOSE).size(), 1u);
}

TEST_F(Layer, FrameMinimisesOnSysCommand) {
    makeFrame();
    desktop.postAt(10, 1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    desktop.postAt(20, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    ASSERT_EQ(desktop.journal(Kind::Minimized).size(), 1u);
    EXPECT_EQ(desktop.journal(Kind::Minimized)[0].hwnd, frame);
}

TEST_F(Layer, ForeignMessagesWithPointerParametersAreDropped) {
    makeFrame();
    desktop.postAt(10, FID_CLIENT, WM_CREATE, 0x1234, 0);          // would carry a pointer
    desktop.postAt(10, FID_CLIENT, WM_ERASEBACKGROUND, 0x1234, 0);  // likewise
    desktop.postAt(10, FID_CLIENT, WM_USER + 5, 0xFFFFFFFF, 3);
    desktop.postAt(10, FID_CLIENT, WM_COMMAND, 5, 6);
    desktop.postAt(20, FID_CLIENT, WM_QUIT, 0, 0);
    messages.clear();
    const auto ids = loop();
    EXPECT_EQ(ids, (std::vector<ULONG>{WM_USER + 5, WM_COMMAND}));
    EXPECT_TRUE(seenIds(WM_CREATE).empty());
    EXPECT_EQ(seenIds(WM_USER + 5), (std::vector<ULONG>{0xFFFFFFFFu}));
    EXPECT_EQ(seenIds(WM_COMMAND), (std::vector<ULONG>{5}));
}

TEST_F(Layer, EraseBackgroundAnsweredTruePaintsTheClient) {
    makeFrame();
    WinPostMsg(client, WM_QUIT, MPVOID, MPVOID);
    desktop.at(5, [this](pm::sim::Desktop&) { WinPostMsg(client, WM_QUIT, MPVOID, MPVOID); });
    loop();  // takes the first WM_QUIT at once: nothing painted yet
    EXPECT_EQ(desktop.windowByHandle(client)->paints, 0);
    loop();  // paints while waiting for the second
    EXPECT_EQ(desktop.windowByHandle(client)->paints, 1);
    EXPECT_EQ(desktop.windowByHandle(client)->lastPaint.kind, pm::WidgetKind::Client);
    EXPECT_EQ(seenIds(WM_ERASEBACKGROUND).size(), 1u);
}

TEST_F(Layer, EraseBackgroundAnsweredFalseLeavesTheClientToItself) {
    eraseAnswer = MRFROMLONG(FALSE);
    makeFrame();
    desktop.at(5, [this](pm::sim::Desktop&) { WinPostMsg(client, WM_QUIT, MPVOID, MPVOID); });
    loop();
    EXPECT_EQ(seenIds(WM_ERASEBACKGROUND).size(), 1u);
    EXPECT_EQ(desktop.windowByHandle(client)->paints, 0);
}

TEST_F(Layer, PushButtonReportsAClickToItsOwnerUnlessDisabled) {
    makeFrame();
    const HWND button = WinCreateWindow(client, WC_BUTTON, "~Go", WS_VISIBLE, 10, 10, 100, 30, client, HWND_TOP, 77,
                                        nullptr, nullptr);
    ASSERT_EQ(WinWindowFromID(client, 77), button);
    EXPECT_EQ(WinWindowFromID(client, 78), NULLHANDLE);
    desktop.clickAt(10, 77);
    desktop.at(20, [button](pm::sim::Desktop&) { WinEnableWindow(button, FALSE); });
    desktop.clickAt(30, 77);
    desktop.at(40, [button](pm::sim::Desktop&) { WinEnableWindow(button, TRUE); });
    desktop.clickAt(50, 77);
    desktop.postAt(60, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    const auto commands = seenIds(WM_COMMAND);
    EXPECT_EQ(commands, (std::vector<ULONG>{77, 77}));
    for (const auto& m : messages)
        if (m.msg == WM_COMMAND) {
            EXPECT_EQ(m.mp2, ULONG(CMDSRC_PUSHBUTTON | (TRUE << 16)));
        }
}

TEST_F(Layer, PushButtonShowsPressedWhileHeld) {
    makeFrame();
    WinCreateWindow(client, WC_BUTTON, "~Go", WS_VISIBLE, 10, 10, 100, 30, client, HWND_TOP, 77, nullptr, nullptr);
    std::vector<bool> pressed;
    desktop.pointerAt(10, 77, true, 5, 5);
    desktop.at(15, [&](pm::sim::Desktop& d) { pressed.push_back(d.window(77)->lastPaint.pressed); });
    desktop.pointerAt(20, 77, false, 5, 5);
    desktop.at(25, [&](pm::sim::Desktop& d) { pressed.push_back(d.window(77)->lastPaint.pressed); });
    desktop.postAt(30, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
}

// The keyboard focus moves among a frame's push buttons in creation order, round the end, and
// skips a disabled one; the key that presses goes to the button that holds it.
TEST_F(Layer, TabMovesTheFocusAmongPushButtons) {
    makeFrame();
    WinCreateWindow(client, WC_STATIC, "label", WS_VISIBLE, 0, 50, 100, 20, client, HWND_TOP, 70, nullptr, nullptr);
    for (ULONG id : {71, 72, 73})
        WinCreateWindow(client, WC_BUTTON, "b", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, id, nullptr, nullptr);
    WinEnableWindow(WinWindowFromID(client, 72), FALSE);
    std::vector<ULONG> focus;
    const auto look = [&](pm::sim::Desktop& d) {
        for (ULONG id : {71, 72, 73})
            if (d.window(id)->lastPaint.focused) focus.push_back(id);
    };
    desktop.at(5, look);
    desktop.keyAt(10, '\t', 0, VK_TAB);
    desktop.at(15, look);
    desktop.keyAt(20, '\t', 0, VK_TAB);
    desktop.at(25, look);
    desktop.keyAt(30, 0, pm::kShift, VK_BACKTAB);
    desktop.at(35, look);
    desktop.keyAt(40, ' ', 0, VK_SPACE);
    desktop.postAt(60, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    EXPECT_EQ(focus, (std::vector<ULONG>{71, 73, 71, 73}));
    EXPECT_EQ(seenIds(WM_COMMAND), (std::vector<ULONG>{73}));
}

// The display is told each move of the focus once, whatever moved it: Shift+Tab goes back round
// the start, Tab forward round the end, and a focused button that is disabled passes it on.
TEST_F(Layer, TheDisplayIsToldEachMoveOfTheFocus) {
    makeFrame();
    std::vector<HWND> buttons;
    for (ULONG id : {71, 72, 73})
        buttons.push_back(
            WinCreateWindow(client, WC_BUTTON, "b", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, id, nullptr, nullptr));
    desktop.keyAt(10, 0, pm::kShift, VK_BACKTAB);  // from the first: the last
    desktop.keyAt(20, '\t', pm::kShift, VK_TAB);  // Tab with Shift: back to the middle one
    desktop.keyAt(30, '\t', 0, VK_TAB);           // forward: the last
    desktop.keyAt(40, '\t', 0, VK_TAB);           // round the end: the first
    desktop.at(50, [&](pm::sim::Desktop&) { WinEnableWindow(buttons[0], FALSE); });
    desktop.postAt(60, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    std::vector<HWND> told;
    for (const Event& e : desktop.journal(Kind::FocusMoved)) {
        EXPECT_EQ(e.hwnd, frame);
        told.push_back(e.a);
    }
    EXPECT_EQ(told, (std::vector<HWND>{buttons[0], buttons[2], buttons[1], buttons[2], buttons[0], buttons[1]}));
}

// Escape presses the frame's cancel button, found by its ID DID_CANCEL or by its label; a frame
// without one (an application's main window) takes Escape as nothing.
struct EscapeCase {
    const char* name;
    const char* label;
    ULONG id;
    bool pressed;
};

class EscapeKey : public Layer, public testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeKey, PressesTheCancelButtonOnly) {
    makeFrame();
    WinCreateWindow(client, WC_BUTTON, "~Auto receive", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, 119, nullptr,
                    nullptr);
    WinCreateWindow(client, WC_BUTTON, GetParam().label, WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, GetParam().id,
                    nullptr, nullptr);
    desktop.keyAt(10, 0x1B, 0, VK_ESC);
    desktop.postAt(60, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    EXPECT_EQ(seenIds(WM_COMMAND), GetParam().pressed ? std::vector<ULONG>{GetParam().id} : std::vector<ULONG>{});
}

INSTANTIATE_TEST_SUITE_P(Buttons, EscapeKey,
                         testing::Values(EscapeCase{"labelled_cancel", "~Cancel", 257, true},
                                         EscapeCase{"labelled_in_capitals", "CANCEL", 9, true},
                                         EscapeCase{"id_did_cancel", "~Stop", DID_CANCEL, true},
                                         EscapeCase{"neither", "~Close", 9, false}),
                         [](const testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

// In the person's language: the label shown is the catalog's, the frame's title never is;
// Alt with the translated label's letter presses the button, as Alt with the program's own
// accelerators and Escape still do.
struct TranslatedKey {
    const char* name;
    uint32_t typed;
    ULONG virtualKey;
    ULONG modifiers;
    bool pressed;
};

class TranslatedLabel : public Layer, public testing::WithParamInterface<TranslatedKey> {
protected:
    // Letters are matched case-blind by the C library's case mapping, in a UTF-8 locale as a
    // program on a desktop runs in.
    static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_P(TranslatedLabel, KeysMeetTheLabelShown) {
    desktop.translations = {{"~Cancel", "~\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0"},  // ~Отмена
                            {"Test", "Translated title"}};
    makeFrame();
    const HWND button = WinCreateWindow(client, WC_BUTTON, "~Cancel", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, 257,
                                        nullptr, nullptr);
    desktop.keyAt(10, GetParam().typed, GetParam().modifiers, GetParam().virtualKey);
    desktop.postAt(60, FID_CLIENT, WM_QUIT, 0, 0);
    loop();
    EXPECT_EQ(desktop.windowByHandle(button)->text, "~\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0");
    EXPECT_EQ(desktop.windowByHandle(frame)->text, "Test");
    EXPECT_EQ(seenIds(WM_COMMAND), GetParam().pressed ? std::vector<ULONG>{257} : std::vector<ULONG>{});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TranslatedLabel,
    testing::Values(TranslatedKey{"AltCyrillicO", 0x43E, 0, pm::kAlt, true},
                    TranslatedKey{"AltShiftCyrillicO", 0x41E, 0, pm::kAlt | pm::kShift, true},
                    TranslatedKey{"CyrillicOAlone", 0x43E, 0, 0, false},
                    TranslatedKey{"ControlAltCyrillicO", 0x43E, 0, pm::kAlt | pm::kControl, false},
                    TranslatedKey{"AltLatinC", 'c', 0, pm::kAlt, false},  // no accelerator table here
                    TranslatedKey{"Escape", 0x1B, VK_ESC, 0, true}),
    [](const testing::TestParamInfo<TranslatedKey>& p) { return std::string(p.param.name); });

TEST_F(Layer, DestroyingTheFrameDestroysItsChildrenAndTheirTimers) {
    makeFrame();
    const HWND button = WinCreateWindow(client, WC_BUTTON, "b", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, 5,
                                        nullptr, nullptr);
    WinStartTimer(hab, client, 1, 10);
    messages.clear();
    EXPECT_TRUE(WinDestroyWindow(frame));
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinIsWindow(hab, client));
    EXPECT_FALSE(WinIsWindow(hab, button));
    EXPECT_EQ(seenIds(WM_DESTROY).size(), 1u);  // the client heard of it
    EXPECT_FALSE(WinStopTimer(hab, client, 1));
    EXPECT_EQ(desktop.window(FID_CLIENT), nullptr);
    EXPECT_FALSE(WinDestroyWindow(frame));
}

TEST_F(Layer, ClientRectIsWhatTheDecorationsLeave) {
    makeFrame();
    RECTL rcl;
    ASSERT_TRUE(WinQueryWindowRect(client, &rcl));
    EXPECT_EQ(rcl.xLeft, 0);
    EXPECT_EQ(rcl.yBottom, 0);
    EXPECT_EQ(rcl.xRight, 232);
    EXPECT_EQ(rcl.yTop, 50);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
}

TEST_F(Layer, ControlsStayWholeAndCentredWhereverTheDecorationsEnd) {
    desktop.frameDecorations = pm::Extents{0, 0, 20, 0};
    makeFrame();
    // Centred the way a program centres a control in the client area it read (240 x 60).
    RECTL rcl;
    ASSERT_TRUE(WinQueryWindowRect(client, &rcl));
    const HWND button = WinCreateWindow(client, WC_BUTTON, "~Cancel", WS_VISIBLE | BS_PUSHBUTTON,
                                        ((rcl.xRight + 1) - 100) / 2 - 1, ((rcl.yTop + 1) - 30) / 2 - 1, 100, 30,
                                        client, HWND_TOP, 2, nullptr, nullptr);
    ASSERT_NE(button, NULLHANDLE);

    struct Step {
        uint64_t at;
        pm::Extents decorations;
        pm::Rect outer;  // native: top-left on the screen (the frame stands at the bottom-left corner)
        LONG clientCx, clientCy;
    };
    const Step steps[] = {
        {600, {4, 4, 30, 4}, {0, 688, 240, 80}, 232, 46},   // told late, after the button was laid out
        {700, {0, 0, 51, 0}, {0, 688, 240, 81}, 240, 30},   // 51 px leave 29: the frame grows by one
        {800, {2, 2, 90, 2}, {0, 688, 240, 122}, 236, 30},  // and by as much as it takes
        {900, {0, 0, 20, 0}, {0, 688, 240, 80}, 240, 60},   // back to the program's size once they leave room
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        desktop.decorationsChangeAt(step.at, step.decorations);
        WinStartTimer(hab, client, 1, static_cast<ULONG>(step.at + 1 - desktop.now()));
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0) && qmsg.msg != WM_TIMER) WinDispatchMsg(hab, &qmsg);
        WinStopTimer(hab, client, 1);

        const pm::sim::SimWindow* f = desktop.windowByHandle(frame);
        const pm::sim::SimWindow* b = desktop.windowByHandle(button);
        ASSERT_TRUE(f && b);
        EXPECT_EQ(f->rect.x, step.outer.x);
        EXPECT_EQ(f->rect.y, step.outer.y);
        EXPECT_EQ(f->rect.cx, step.outer.cx);
        EXPECT_EQ(f->rect.cy, step.outer.cy);
        ASSERT_TRUE(WinQueryWindowRect(client, &rcl));
        EXPECT_EQ(rcl.xRight, step.clientCx);
        EXPECT_EQ(rcl.yTop, step.clientCy);
        // Whole inside the client area, and centred in it (to the pixel a halving rounds).
        const int left = b->rect.x, right = step.clientCx - b->rect.x - b->rect.cx;
        const int top = b->rect.y, bottom = step.clientCy - b->rect.y - b->rect.cy;
        EXPECT_GE(std::min({left, right, top, bottom}), 0);
        EXPECT_LE(std::abs(left - right), 2);
        EXPECT_LE(std::abs(top - bottom), 2);
    }
}

TEST_F(Layer, SwitchListCopiesTitlesCutAndKeepsTheNewest) {
    for (int i = 0; i < 120; ++i) desktop.addEntry("Window " + std::to_string(i), i == 119);
    desktop.addEntry(std::string(200, 'L'));
    desktop.addEntry(std::string("emb\0edded", 9));
    std::vector<ULONG> buffer(2500, 0xEEEEEEEE);
    auto* block = reinterpret_cast<PSWBLOCK>(buffer.data());

    EXPECT_EQ(WinQuerySwitchList(NULLHANDLE, nullptr, 0), 122u);
    const ULONG count = WinQuerySwitchList(NULLHANDLE, block, 10000);
    ASSERT_EQ(count, 99u);
    EXPECT_EQ(block->cswentry, 99u);
    // 122 entries, 99 fit: the oldest 23 are left out.
    EXPECT_STREQ(block->aswentry[0].swctl.szSwtitle, "Window 23");
    EXPECT_EQ(block->aswentry[96].swctl.uchVisibility, ULONG{SWL_INVISIBLE});
    EXPECT_EQ(std::string(block->aswentry[97].swctl.szSwtitle), std::string(63, 'L'));
    EXPECT_STREQ(block->aswentry[98].swctl.szSwtitle, "emb?edded");
    // Nothing written past the last whole entry.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t i = 4 + 99 * 100; i < 10000; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;

    EXPECT_EQ(WinQuerySwitchList(NULLHANDLE, block, 3), 0u);
    EXPECT_EQ(WinQuerySwitchList(NULLHANDLE, block, 103), 0u);
    EXPECT_EQ(WinQuerySwitchList(NULLHANDLE, block, 104), 1u);
    EXPECT_STREQ(block->aswentry[0].swctl.szSwtitle, "emb?edded");
}

TEST_F(Layer, OwnFramesWithATaskListEntryAreListed) {
    desktop.addEntry("Other");
    makeFrame();
    std::vector<ULONG> buffer(2500);
    auto* block = reinterpret_cast<PSWBLOCK>(buffer.data());
    ASSERT_EQ(WinQuerySwitchList(NULLHANDLE, block, 10000), 2u);
    EXPECT_STREQ(block->aswentry[1].swctl.szSwtitle, "Test");
    EXPECT_EQ(block->aswentry[1].swctl.hwnd, frame);
}

TEST_F(Layer, PostsToWindowsOfOtherProgramsTravelAsPlainNumbers) {
    const HWND other = desktop.addEntry("Other");
    int local = 0;
    EXPECT_TRUE(WinPostMsg(other, WM_COMMAND, MPFROMSHORT(119), MPFROM2SHORT(2, 1)));
    EXPECT_TRUE(WinPostMsg(other, WM_USER, &local, MPVOID));
    EXPECT_FALSE(WinPostMsg(0x7FFFFF, WM_COMMAND, MPVOID, MPVOID));  // no such window
    const auto posts = desktop.journal(Kind::PostedAway);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].b, 119u);
    EXPECT_EQ(posts[0].c, 0x00010002u);
    EXPECT_EQ(posts[1].b, static_cast<ULONG>(reinterpret_cast<uintptr_t>(&local)));  // the low 32 bits only
}

TEST(LayerStartup, MissingClassOrDisplayFailsWithAReason) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinInitialize(0), NULLHANDLE);
    pm::sim::Desktop desktop;
    pm::useDriver(desktop.connect());
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    ULONG flags = FCF_TITLEBAR;
    HWND client = 99;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "nobody", "x", 0, NULLHANDLE, 1, &client), NULLHANDLE);
    EXPECT_EQ(client, NULLHANDLE);
    flags = FCF_ACCELTABLE;  // no table 1 in this executable
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "x", 0, NULLHANDLE, 1, nullptr), NULLHANDLE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("\"nobody\""), std::string::npos) << err;
    EXPECT_NE(err.find("accelerator table 1"), std::string::npos) << err;
    WinDestroyMsgQueue(hmq);
    EXPECT_TRUE(WinTerminate(hab));
    EXPECT_FALSE(WinTerminate(hab));
}

}  // namespace
