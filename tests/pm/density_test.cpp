// density_test.cpp - controls that grow to hold their labels at the desktop's density, and
// frames that grow to hold them, back to the program's sizes when the text gets smaller; the
// desktop changing while the program waits. On the simulated desktop, which is told the size
// each label needs.
#include "pm/pm.h"
#include "pm/sim/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using Kind = pm::sim::Event::Kind;

namespace {

MRESULT EXPENTRY clientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ERASEBACKGROUND) return MRFROMLONG(TRUE);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG kButtonId = 2;

// What the desktop is told at one moment, and what the program's windows are then.
struct Step {
    const char* what;
    int scale;                 // pixels per unit
    pm::Size needs;            // what "~Cancel" needs, in pixels
    pm::Rect outer;            // the frame's outer rectangle on the screen, in pixels
    LONG buttonCx, buttonCy;   // the button, in units (what the program reads)
};

class Density : public testing::Test {
protected:
    pm::sim::Desktop desktop;  // decorations: a 22-pixel title bar and a 4-pixel border
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE, button = NULLHANDLE;

    void start() {
        pm::useDriver(desktop.connect());
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "densityWindow", clientProc, 0, 0));
        ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "densityWindow", "Density", 0, NULLHANDLE, 1, &client);
        ASSERT_NE(frame, NULLHANDLE);
        // As the utility does: 240 x 80 against the top-left corner, a 100 x 30 button centred.
        WinSetWindowPos(frame, HWND_TOP, 0, static_cast<LONG>(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 80), 240,
                        80, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        RECTL rcl;
        WinQueryWindowRect(client, &rcl);
        button = WinCreateWindow(client, WC_BUTTON, "~Cancel", WS_VISIBLE | BS_PUSHBUTTON,
                                 ((rcl.xRight + 1) - 100) / 2 - 1, ((rcl.yTop + 1) - 30) / 2 - 1, 100, 30, client,
                                 HWND_TOP, kButtonId, nullptr, nullptr);
        ASSERT_NE(button, NULLHANDLE);
    }
    void TearDown() override {
        if (hab == NULLHANDLE) return;
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Dispatches everything up to virtual time `t` (a timer of the test's marks it).
    void runUntil(uint64_t t) {
        WinStartTimer(hab, client, 99, static_cast<ULONG>(t - desktop.now()));
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0) && !(qmsg.msg == WM_TIMER && SHORT1FROMMP(qmsg.mp1) == 99))
            WinDispatchMsg(hab, &qmsg);
        WinStopTimer(hab, client, 99);
    }
    void expectShape(const Step& step) {
        SCOPED_TRACE(step.what);
        const pm::sim::SimWindow* f = desktop.windowByHandle(frame);
        const pm::sim::SimWindow* c = desktop.windowByHandle(client);
        const pm::sim::SimWindow* b = desktop.windowByHandle(button);
        ASSERT_TRUE(f && c && b);
        EXPECT_EQ(f->rect, step.outer);
        RECTL rcl;
        ASSERT_TRUE(WinQueryWindowRect(button, &rcl));
        EXPECT_EQ(rcl.xRight, step.buttonCx);
        EXPECT_EQ(rcl.yTop, step.buttonCy);
        const int s = step.scale;
        EXPECT_EQ(b->rect.cx, step.buttonCx * s);
        EXPECT_EQ(b->rect.cy, step.buttonCy * s);
        // Whole inside the client's pixels, and centred in them within what halving rounds.
        const int left = b->rect.x, right = c->rect.cx - b->rect.x - b->rect.cx;
        const int top = b->rect.y, bottom = c->rect.cy - b->rect.y - b->rect.cy;
        EXPECT_GE(std::min({left, right, top, bottom}), 0) << left << " " << right << " " << top << " " << bottom;
        EXPECT_LE(std::abs(left - right), 3 * s);
        EXPECT_LE(std::abs(top - bottom), 3 * s);
        EXPECT_EQ(b->lastPaint.text, "~Cancel");
    }
};

// The button in the label's size, and the frame grown for it, as the desktop changes while
// the program waits: larger text, text too large for the frame, another scale, and back.
TEST_F(Density, ControlsAndFrameFollowTheDesktopAndComeBack) {
    const Step steps[] = {
        {"label fits", 1, {60, 20}, {0, 0, 240, 80}, 100, 30},
        {"large text: the button grows about its centre", 1, {151, 41}, {0, 0, 240, 80}, 151, 41},
        {"larger than the client: the frame grows too", 1, {300, 70}, {0, 0, 308, 100}, 300, 70},
        {"scale 2, label in whole units", 2, {241, 81}, {0, 0, 480, 160}, 121, 41},
        {"scale 2, label fits", 2, {100, 40}, {0, 0, 480, 160}, 100, 30},
        {"back to the program's sizes", 1, {60, 20}, {0, 0, 240, 80}, 100, 30},
    };
    desktop.labelNeeds["~Cancel"] = steps[0].needs;
    start();
    runUntil(10);
    expectShape(steps[0]);
    const size_t timersBefore = desktop.journal(Kind::TimerArmed).size();
    uint64_t t = 100;
    for (const Step& step : steps) {
        desktop.desktopChangeAt(t, [step](pm::sim::Desktop& d) {
            d.scale = step.scale;
            d.labelNeeds["~Cancel"] = step.needs;
        });
        runUntil(t + 10);
        expectShape(step);
        t += 100;
    }
    // Nothing but sizes changed: no message posted, no timer armed or stopped but the test's own.
    EXPECT_TRUE(desktop.journal(Kind::Posted).empty());
    EXPECT_EQ(desktop.journal(Kind::TimerArmed).size(), timersBefore + std::size(steps));
}

// Made with a label too large for the size the program gives it, relabelled with a shorter
// one, resized by the program: never smaller than the program asked, never smaller than the
// label needs.
TEST_F(Density, AControlHoldsItsLabelAndNeverLessThanAsked) {
    desktop.labelNeeds["~Cancel"] = {140, 36};
    desktop.labelNeeds["~No"] = {30, 20};
    start();
    RECTL rcl;
    ASSERT_TRUE(WinQueryWindowRect(button, &rcl));
    EXPECT_EQ(rcl.xRight, 140);
    EXPECT_EQ(rcl.yTop, 36);
    // Made in that size, about the place asked: never shown smaller first.
    const auto made = desktop.journal(Kind::Created);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back().hwnd, button);
    // Asked at (65, 9) from the bottom-left of a 232 x 50 client; 40 x 6 units more about the centre.
    EXPECT_EQ(made.back().rect, (pm::Rect{65 - 20, 50 - (9 - 3) - 36, 140, 36}));
    WinSetWindowText(button, "~No");
    ASSERT_TRUE(WinQueryWindowRect(button, &rcl));
    EXPECT_EQ(rcl.xRight, 100);
    EXPECT_EQ(rcl.yTop, 30);
    WinSetWindowText(button, "~Cancel");
    WinSetWindowPos(button, HWND_TOP, 0, 0, 160, 20, SWP_SIZE);
    ASSERT_TRUE(WinQueryWindowRect(button, &rcl));
    EXPECT_EQ(rcl.xRight, 160);
    EXPECT_EQ(rcl.yTop, 36);
}

}  // namespace
