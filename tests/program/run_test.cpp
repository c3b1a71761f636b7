// The utility's whole run on the simulated desktop, told by the desktop's journal.
#include "harness.h"

#include <algorithm>

using namespace vesk2test;

namespace {

class UtilityRun : public testing::Test {
protected:
    pm::sim::Desktop desktop;

    std::vector<Event> events(Kind kind) const { return desktop.journal(kind); }
    const Event& created(ULONG id) const {
        for (const auto& e : desktop.journal())
            if (e.kind == Kind::Created && e.a == id) return e;
        throw std::runtime_error("no window with ID " + std::to_string(id) + " was made");
    }
    // Events after the last switch-list read.
    std::vector<Event> afterLastSearch() const {
        const auto& j = desktop.journal();
        auto last = std::find_if(j.rbegin(), j.rend(), [](const Event& e) { return e.kind == Kind::SwitchListRead; });
        return {last.base(), j.end()};
    }
};

TEST_F(UtilityRun, FindsTheFaxWindowAndTriggersItOnce) {
    desktop.switchListCost = 7;  // searches take time: the next one counts from the end of the last
    desktop.addEntry("Terminal");
    desktop.addEntryAt(3200, kFaxTitle);

    ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);

    // The window: 240 x 80 against the top-left corner, shown and activated.
    const HWND frame = created(ID_MAINWND).hwnd;
    const auto& journal = desktop.journal();
    const auto framePlaced = std::find_if(journal.begin(), journal.end(),
                                          [&](const Event& e) { return e.kind == Kind::Placed && e.hwnd == frame; });
    ASSERT_NE(framePlaced, journal.end());
    EXPECT_EQ(framePlaced->rect, (pm::Rect{0, 0, 240, 80}));
    EXPECT_EQ(framePlaced->platform, (pm::Rect{0, 688, 240, 80}));
    EXPECT_EQ(events(Kind::Shown).front().hwnd, frame);
    EXPECT_EQ(events(Kind::Activated).front().hwnd, frame);
    EXPECT_EQ(created(ID_MAINWND).text, "Orvalent Auto Receive");

    // The Cancel button, made after the window was placed, where the client area puts it.
    const Event& cancel = created(ID_CANCEL);
    EXPECT_EQ(cancel.text, "~Cancel");
    EXPECT_EQ(cancel.platform, (pm::Rect{65, 9, 100, 30}));
    const auto cancelCreated = std::find_if(journal.begin(), journal.end(), [](const Event& e) {
        return e.kind == Kind::Created && e.a == ID_CANCEL;
    });
    EXPECT_GT(cancelCreated - journal.begin(), framePlaced - journal.begin()) << journalText(desktop);

    // First search at 500 ms, each later one 1000 ms after the previous one ended.
    EXPECT_EQ(times(events(Kind::SwitchListRead)), (std::vector<uint64_t>{507, 1514, 2521, 3528}));
    const auto armed = events(Kind::TimerArmed);
    ASSERT_EQ(armed.size(), 4u);
    EXPECT_EQ(armed[0].b, 500u);
    const HWND client = created(FID_CLIENT).hwnd;
    for (const auto& a : armed) {
        EXPECT_EQ(a.hwnd, client);
        EXPECT_EQ(a.a, ID_TIMER);
    }
    EXPECT_EQ(times(armed), (std::vector<uint64_t>{0, 507, 1514, 2521}));
    EXPECT_TRUE(std::all_of(armed.begin() + 1, armed.end(), [](const Event& e) { return e.b == 1000; }));
    EXPECT_EQ(times(events(Kind::TimerStopped)), (std::vector<uint64_t>{500, 1507, 2514, 3521}));

    // Then, in this order: Cancel disabled, the two commands to the fax window, WM_QUIT to
    // the client; no timer armed again.
    const HWND fax = desktop.lateEntries().at(0);
    std::vector<Event> trigger;
    for (const auto& e : afterLastSearch())
        if (e.kind == Kind::Disabled || e.kind == Kind::PostedAway || e.kind == Kind::Posted ||
            e.kind == Kind::TimerArmed)
            trigger.push_back(e);
    ASSERT_EQ(trigger.size(), 4u) << journalText(desktop);
    EXPECT_EQ(trigger[0].kind, Kind::Disabled);
    EXPECT_EQ(trigger[0].hwnd, cancel.hwnd);
    EXPECT_EQ(trigger[1].kind, Kind::PostedAway);
    EXPECT_EQ(trigger[1].hwnd, fax);
    EXPECT_EQ((std::vector<ULONG>{trigger[1].a, trigger[1].b, trigger[1].c}),
              (std::vector<ULONG>{WM_COMMAND, IDM_AUTORECEIVE, 0x00010002}));
    EXPECT_EQ(trigger[2].kind, Kind::PostedAway);
    EXPECT_EQ(trigger[2].hwnd, fax);
    EXPECT_EQ((std::vector<ULONG>{trigger[2].a, trigger[2].b, trigger[2].c}),
              (std::vector<ULONG>{WM_SYSCOMMAND, 0x8002, 0}));
    EXPECT_EQ(trigger[3].kind, Kind::Posted);
    EXPECT_EQ(trigger[3].hwnd, client);
    EXPECT_EQ((std::vector<ULONG>{trigger[3].a, trigger[3].b, trigger[3].c}), (std::vector<ULONG>{WM_QUIT, 0, 0}));

    // Teardown: the frame destroyed (and its children with it), the display released.
    EXPECT_EQ(events(Kind::Destroyed).back().hwnd, frame);
    EXPECT_EQ(desktop.journal().back().kind, Kind::Released);
}

TEST_F(UtilityRun, FaxWindowAlreadyThereIsTriggeredAtTheFirstLook) {
    const HWND fax = desktop.addEntry(kFaxTitle);
    ASSERT_EQ(runUtility(desktop), 1);
    EXPECT_EQ(times(events(Kind::SwitchListRead)), (std::vector<uint64_t>{500}));
    const auto posts = events(Kind::PostedAway);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].hwnd, fax);
    EXPECT_EQ(posts[1].hwnd, fax);
    EXPECT_EQ(events(Kind::TimerArmed).size(), 1u);
}

TEST_F(UtilityRun, ArgumentsOfAnyKindAreIgnored) {
    desktop.addEntry(kFaxTitle);
    EXPECT_EQ(runUtility(desktop, {"vesk2", "--help", "-x", "Orvalent - Fax Window", ""}), 1);
    EXPECT_EQ(events(Kind::PostedAway).size(), 2u);
}

struct CancelCase {
    const char* name;
    void (*script)(pm::sim::Desktop&, uint64_t when);
};

const CancelCase kCancelRoutes[] = {
    {"button", [](pm::sim::Desktop& d, uint64_t t) { d.clickAt(t, ID_CANCEL); }},
    {"alt_c", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, 'c', pm::kAlt); }},
    {"alt_shift_C", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, 'C', pm::kAlt | pm::kShift); }},
    {"posted_257", [](pm::sim::Desktop& d, uint64_t t) { d.postAt(t, FID_CLIENT, WM_COMMAND, ID_CANCEL, 0); }},
    {"posted_257_high_bits", [](pm::sim::Desktop& d, uint64_t t) { d.postAt(t, FID_CLIENT, WM_COMMAND, 0xABCD0000 | ID_CANCEL, 7); }},
    {"close_request", [](pm::sim::Desktop& d, uint64_t t) { d.closeAt(t); }},
    // The keyboard alone: Cancel holds the focus, and these keys press it.
    {"space", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, ' ', 0, VK_SPACE); }},
    {"return", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, '\r', 0, VK_NEWLINE); }},
    {"keypad_enter", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, '\r', 0, VK_ENTER); }},
    {"escape", [](pm::sim::Desktop& d, uint64_t t) { d.keyAt(t, 0x1B, 0, VK_ESC); }},
    {"tab_then_space", [](pm::sim::Desktop& d, uint64_t t) {
         d.keyAt(t - 50, '\t', 0, VK_TAB);
         d.keyAt(t, ' ', 0, VK_SPACE);
     }},
    {"shift_tab_then_return", [](pm::sim::Desktop& d, uint64_t t) {
         d.keyAt(t - 50, 0, pm::kShift, VK_BACKTAB);
         d.keyAt(t - 40, '\t', pm::kShift, VK_TAB);
         d.keyAt(t, '\r', 0, VK_NEWLINE);
     }},
};

class Cancel : public UtilityRun, public testing::WithParamInterface<std::tuple<CancelCase, uint64_t>> {};

TEST_P(Cancel, EndsTheWaitWithTheTimerLeftArmed) {
    const auto& [route, when] = GetParam();
    desktop.addEntry("Terminal");
    route.script(desktop, when);
    desktop.addEntryAt(when + 1, kFaxTitle);  // too late: the utility has gone

    ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);

    const auto reads = events(Kind::SwitchListRead);
    EXPECT_TRUE(std::all_of(reads.begin(), reads.end(), [&](const Event& e) { return e.time < when; }));
    EXPECT_EQ(reads.size(), when < 500 ? 0u : (when - 500) / 1000 + 1);
    EXPECT_TRUE(events(Kind::PostedAway).empty());
    EXPECT_TRUE(events(Kind::Disabled).empty());
    // The timer was last armed, never stopped after it: Cancel leaves it running.
    std::vector<Event> timerEvents;
    for (const auto& e : desktop.journal())
        if (e.kind == Kind::TimerArmed || e.kind == Kind::TimerStopped) timerEvents.push_back(e);
    ASSERT_FALSE(timerEvents.empty());
    EXPECT_EQ(timerEvents.back().kind, Kind::TimerArmed);
}

INSTANTIATE_TEST_SUITE_P(Routes, Cancel,
                         testing::Combine(testing::ValuesIn(kCancelRoutes), testing::Values(200u, 2200u)),
                         [](const testing::TestParamInfo<Cancel::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) + "_at_" +
                                    std::to_string(std::get<1>(param.param));
                         });

// A key that presses Cancel does what a click does: the button tells the client with its own
// command, from a push button (the pointer flag says no pointer was used).
TEST_F(UtilityRun, KeysPressTheButtonAsAClickDoes) {
    for (const auto& [code, vk] : {std::pair<uint32_t, ULONG>{' ', VK_SPACE}, {'\r', VK_NEWLINE},
                                   {'\r', VK_ENTER}, {0x1B, VK_ESC}}) {
        pm::sim::Desktop d;
        d.keyAt(100, code, 0, vk);
        d.closeAt(3000);  // if the key did nothing
        ASSERT_EQ(runUtility(d), 1);
        std::vector<Event> commands;
        for (const Event& e : d.journal(Kind::Posted))
            if (e.a == WM_COMMAND) commands.push_back(e);
        ASSERT_EQ(commands.size(), 1u) << "key " << vk << "\n" << journalText(d);
        const auto made = d.journal(Kind::Created);
        const auto client = std::find_if(made.begin(), made.end(), [](const Event& e) { return e.a == FID_CLIENT; });
        ASSERT_NE(client, made.end());
        EXPECT_EQ(commands[0].hwnd, client->hwnd);
        EXPECT_EQ(commands[0].b, ULONG{ID_CANCEL});
        EXPECT_EQ(commands[0].c & 0xFFFF, ULONG{CMDSRC_PUSHBUTTON});
    }
}

// Shown, Cancel holds the focus and draws its indicator; Tab and Shift+Tab keep it there.
TEST_F(UtilityRun, CancelHoldsTheFocusAndShowsIt) {
    std::vector<bool> focused;
    const auto look = [&](pm::sim::Desktop& d) { focused.push_back(d.window(ID_CANCEL)->lastPaint.focused); };
    desktop.at(10, look);
    desktop.keyAt(20, '\t', 0, VK_TAB);
    desktop.at(30, look);
    desktop.keyAt(40, 0, pm::kShift, VK_BACKTAB);
    desktop.at(50, look);
    desktop.keyAt(100, 'c', pm::kAlt);
    ASSERT_EQ(runUtility(desktop), 1);
    EXPECT_EQ(focused, (std::vector<bool>{true, true, true}));
}

TEST_F(UtilityRun, KeysThatAreNotTheAcceleratorsDoNotCancel) {
    desktop.keyAt(200, 'c', 0);
    desktop.keyAt(300, 'c', pm::kAlt | pm::kControl);
    desktop.keyAt(400, 'x', pm::kAlt);
    desktop.keyAt(410, '\t', 0, VK_TAB);
    desktop.keyAt(420, 0, pm::kShift, VK_BACKTAB);
    desktop.keyAt(430, '\r', pm::kAlt, VK_NEWLINE);
    desktop.keyAt(440, ' ', pm::kControl, VK_SPACE);
    desktop.keyAt(450, 0x1B, pm::kAlt, VK_ESC);
    desktop.keyAt(460, 'x', 0);
    desktop.postAt(600, FID_CLIENT, WM_COMMAND, ID_CANCEL << 16, 0);  // Cancel in the high half only
    desktop.postAt(700, FID_CLIENT, WM_COMMAND, IDM_AUTORECEIVE, 0);
    desktop.addEntryAt(1200, kFaxTitle);
    ASSERT_EQ(runUtility(desktop), 1);
    EXPECT_EQ(times(events(Kind::SwitchListRead)), (std::vector<uint64_t>{500, 1500}));
    EXPECT_EQ(events(Kind::PostedAway).size(), 2u);
}

// Once the fax window is found the search disables Cancel, then posts to the fax window and
// quits. Input that arrives while the fax program takes the first post reaches the queue
// before the quit, so it is dispatched to a disabled button, which must take no click from it.
struct LateClick {
    const char* name;
    bool pressedBefore;  // held since before the search (only the release comes late)
    ULONG virtualKey = 0;  // a key that would press the button instead of the pointer
};

void PrintTo(const LateClick& click, std::ostream* os) { *os << click.name; }

class DisabledCancel : public UtilityRun, public testing::WithParamInterface<LateClick> {};

TEST_P(DisabledCancel, TakesNoClick) {
    const LateClick& click = GetParam();
    desktop.addEntry(kFaxTitle);
    if (click.pressedBefore) desktop.pointerAt(200, ID_CANCEL, true, 50, 15);
    desktop.onPostedAway = [&click](pm::sim::Desktop& d, const Event& post) {
        if (post.a != WM_COMMAND) return;
        if (click.virtualKey != 0) {
            d.keyAt(d.now(), 0, 0, click.virtualKey);
            return;
        }
        if (!click.pressedBefore) d.pointerAt(d.now(), ID_CANCEL, true, 50, 15);
        d.pointerAt(d.now(), ID_CANCEL, false, 50, 15);
    };
    ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);

    const HWND button = created(ID_CANCEL).hwnd;
    const auto& journal = desktop.journal();
    const auto disabled = std::find_if(journal.begin(), journal.end(), [&](const Event& e) {
        return e.kind == Kind::Disabled && e.hwnd == button;
    });
    const auto release = std::find_if(journal.begin(), journal.end(), [&](const Event& e) {
        return e.kind == Kind::Posted && (click.virtualKey != 0 ? e.a == WM_CHAR : e.hwnd == button && e.a == WM_BUTTON1UP);
    });
    // The release reached the button after the search had disabled it.
    ASSERT_NE(disabled, journal.end());
    ASSERT_NE(release, journal.end()) << journalText(desktop);
    EXPECT_GT(release - journal.begin(), disabled - journal.begin());
    // The button told nobody: the only command the program posted itself is none, and the
    // trigger went through whole.
    const auto posted = events(Kind::Posted);
    EXPECT_TRUE(std::none_of(posted.begin(), posted.end(), [](const Event& e) { return e.a == WM_COMMAND; }))
        << journalText(desktop);
    EXPECT_EQ(std::count_if(posted.begin(), posted.end(), [](const Event& e) { return e.a == WM_QUIT; }), 1);
    EXPECT_EQ(events(Kind::PostedAway).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Clicks, DisabledCancel,
                         testing::Values(LateClick{"pressed_and_released", false},
                                         LateClick{"released_after_a_press_before", true},
                                         LateClick{"space", false, VK_SPACE}, LateClick{"return", false, VK_NEWLINE},
                                         LateClick{"keypad_enter", false, VK_ENTER}, LateClick{"escape", false, VK_ESC}),
                         [](const testing::TestParamInfo<LateClick>& param) { return std::string(param.param.name); });

TEST_F(UtilityRun, ButtonReleasedOutsideIsNoClick) {
    desktop.pointerAt(200, ID_CANCEL, true, 50, 15);
    desktop.pointerAt(250, ID_CANCEL, false, 150, 15);  // released beside the button
    desktop.addEntryAt(800, kFaxTitle);
    ASSERT_EQ(runUtility(desktop), 1);
    EXPECT_EQ(events(Kind::PostedAway).size(), 2u);  // it waited on and found the fax window
}

TEST_F(UtilityRun, FailedTimerStartStopsTheSearching) {
    desktop.timerStartsAllowed = 1;  // the first start works, the re-arming fails
    desktop.addEntryAt(1200, kFaxTitle);
    desktop.closeAt(5000);
    ASSERT_EQ(runUtility(desktop), 1);
    EXPECT_EQ(times(events(Kind::SwitchListRead)), (std::vector<uint64_t>{500}));
    EXPECT_EQ(events(Kind::TimerFailed).size(), 1u);
    EXPECT_TRUE(events(Kind::PostedAway).empty());
}

// A second copy: its queue is made with WM_QUIT in it, which comes before any WM_TIMER, so the
// utility's own loop ends at once and its ordinary teardown gives status 1.
TEST_F(UtilityRun, ACopyWhileAnotherRunsEndsBeforeItsFirstLookShowingNothing) {
    desktop.anotherCopyRuns = true;
    desktop.addEntry(kFaxTitle);
    ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);
    EXPECT_TRUE(events(Kind::SwitchListRead).empty()) << journalText(desktop);
    EXPECT_TRUE(events(Kind::PostedAway).empty());
    EXPECT_TRUE(events(Kind::Shown).empty());
    EXPECT_EQ(desktop.now(), 0u);  // no timer ran out
    EXPECT_EQ(events(Kind::Released).size(), 1u);
}

TEST_F(UtilityRun, ExitStatusZeroWhenTheDisplayIsNotReleasedCleanly) {
    desktop.failRelease = true;
    desktop.keyAt(100, 'c', pm::kAlt);
    EXPECT_EQ(runUtility(desktop), 0);
}

TEST_F(UtilityRun, LostDisplayWhileWaitingEndsWithStatusZero) {
    desktop.loseDisplayAt(2200);
    testing::internal::CaptureStderr();
    const int status = runUtility(desktop);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("lost"), std::string::npos) << err;
    EXPECT_EQ(events(Kind::SwitchListRead).size(), 2u);
}

TEST_F(UtilityRun, NoDisplayGivesStatusTwo) {
    testing::internal::CaptureStderr();
    char arg0[] = "vesk2";
    char* argv[] = {arg0, nullptr};
    char* envp[] = {nullptr};
    const int status = vesk2Main(1, argv, envp);  // no desktop connected
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

TEST_F(UtilityRun, NoMainWindowGivesStatusTwo) {
    desktop.failWindowCreation = true;
    testing::internal::CaptureStderr();
    const int status = runUtility(desktop);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("could not create a window"), std::string::npos) << err;
    EXPECT_TRUE(events(Kind::TimerArmed).empty());
    EXPECT_EQ(desktop.journal().back().kind, Kind::Released);
}

struct Placement {
    int screenHeight;
    pm::Extents decorations;
    pm::Rect frame;   // platform: from the screen's bottom-left
    pm::Rect button;  // platform: from the client's bottom-left
    bool toldOnceShown = false;  // the manager tells the decorations only once the frame is shown
};

class WindowPlacement : public UtilityRun, public testing::WithParamInterface<Placement> {};

TEST_P(WindowPlacement, FrameAndButtonWhereTheFormulaPutsThem) {
    const Placement& p = GetParam();
    desktop.screen = {1024, p.screenHeight};
    desktop.frameDecorations = p.decorations;
    desktop.decorationsOnceShown = p.toldOnceShown;
    desktop.keyAt(100, 'c', pm::kAlt);
    ASSERT_EQ(runUtility(desktop), 1);
    const auto placed = events(Kind::Placed);
    const HWND frame = created(ID_MAINWND).hwnd;
    const auto it = std::find_if(placed.begin(), placed.end(), [&](const Event& e) { return e.hwnd == frame; });
    ASSERT_NE(it, placed.end());
    EXPECT_EQ(it->platform, p.frame);
    EXPECT_EQ(created(ID_CANCEL).platform, p.button);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowPlacement,
    testing::Values(Placement{768, {4, 4, 26, 4}, {0, 688, 240, 80}, {65, 9, 100, 30}},    // client 232 x 50
                    Placement{480, {4, 4, 26, 4}, {0, 400, 240, 80}, {65, 9, 100, 30}},
                    Placement{768, {3, 4, 25, 4}, {0, 688, 240, 80}, {66, 10, 100, 30}},   // client 233 x 51
                    Placement{768, {71, 71, 26, 4}, {0, 688, 240, 80}, {-1, 9, 100, 30}},  // 98 wide
                    Placement{768, {95, 95, 26, 4}, {0, 688, 240, 80}, {-25, 9, 100, 30}}, // 50 wide
                    Placement{768, {4, 4, 30, 30}, {0, 688, 240, 80}, {65, -5, 100, 30}},  // 20 high
                    // Decorations told only once the window is shown: Cancel is still centred
                    // in the client area the user sees, as in the first case.
                    Placement{768, {4, 4, 26, 4}, {0, 688, 240, 80}, {65, 9, 100, 30}, true},
                    Placement{768, {0, 0, 41, 0}, {0, 688, 240, 80}, {69, 4, 100, 30}, true})); // kwin


// On a desktop of scale s the layer gives each of the program's units s pixels: the frame,
// the client and the button grow by s, the client fills the decorations to the pixel, and
// Cancel stays centred within a pixel or two.
struct ScaledCase {
    int scale;
    pm::Extents decorations;  // pixels
    pm::Rect frame;           // native pixels
    pm::Rect client;          // native pixels, in the frame's native window
    pm::Rect button;          // native pixels, in the client
};

class ScaledWindow : public UtilityRun, public testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledWindow, UnitsBecomePixelsOfTheDesktopScale) {
    const ScaledCase& c = GetParam();
    desktop.scale = c.scale;
    desktop.frameDecorations = c.decorations;
    desktop.clickAt(100, ID_CANCEL);  // at the button's centre in pixels
    ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);
    const auto placedLast = [&](ULONG id) {
        const auto placed = events(Kind::Placed);
        const auto it = std::find_if(placed.rbegin(), placed.rend(), [&](const Event& e) { return e.a == id; });
        return it == placed.rend() ? pm::Rect{} : it->rect;
    };
    EXPECT_EQ(placedLast(ID_MAINWND), c.frame);
    EXPECT_EQ(placedLast(FID_CLIENT), c.client);
    EXPECT_EQ(created(ID_CANCEL).rect, c.button);
    const int left = c.button.x, right = c.client.cx - c.button.x - c.button.cx;
    EXPECT_LE(std::abs(left - right), 2 * c.scale);
    // The click was the button's: a command from it, not a release outside.
    const auto posted = events(Kind::Posted);
    EXPECT_TRUE(std::any_of(posted.begin(), posted.end(), [](const Event& e) {
        return e.a == WM_COMMAND && e.b == ID_CANCEL && (e.c & 0xFFFF) == CMDSRC_PUSHBUTTON;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledWindow,
    testing::Values(ScaledCase{1, {4, 4, 26, 4}, {0, 0, 240, 80}, {0, 0, 232, 50}, {65, 11, 100, 30}},
                    // client 236 x 65 units; the button at (67, 17) units from the bottom-left
                    ScaledCase{2, {4, 4, 26, 4}, {0, 0, 480, 160}, {0, 0, 472, 130}, {134, 36, 200, 60}},
                    // odd decorations: 478 x 133 pixels hold 239 x 66 units, the spare pixel at the top
                    ScaledCase{2, {1, 1, 26, 1}, {0, 0, 480, 160}, {0, 0, 478, 133}, {138, 39, 200, 60}},
                    ScaledCase{3, {0, 0, 0, 0}, {0, 0, 720, 240}, {0, 0, 720, 240}, {207, 78, 300, 90}}),
    [](const testing::TestParamInfo<ScaledCase>& p) { return "scale" + std::to_string(p.param.scale) + "_" + std::to_string(p.index); });

}  // namespace
