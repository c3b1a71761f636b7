// The search over crafted switch-list buffers. This test binary supplies the
// switch-list query itself, so that the utility sees exactly the bytes and the
// count a test lays out, however malformed.
#include "harness.h"

#include <cstring>

using namespace vesk2test;

namespace {

struct CraftedList {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(10000, 0xEE);
    ULONG count = 0;
    int queries = 0;
    HAB habSeen = 0xDEAD;
    ULONG lengthSeen = 0;

    SWENTRY& entry(std::size_t i) {
        return *reinterpret_cast<SWENTRY*>(bytes.data() + sizeof(ULONG) + i * sizeof(SWENTRY));
    }
    static HWND windowOf(std::size_t i) { return static_cast<HWND>(0x500000 + i); }
    // Entries 0 .. n-1 with plain titles; callers overwrite some.
    void fill(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) setTitle(i, "Program " + std::to_string(i));
        count = static_cast<ULONG>(n);
        std::memcpy(bytes.data(), &count, sizeof(count));
    }
    void setTitle(std::size_t i, const std::string& title) {
        SWENTRY& e = entry(i);
        std::memset(&e, 0, sizeof(e));
        e.hswitch = static_cast<HSWITCH>(i + 1);
        e.swctl.hwnd = windowOf(i);
        e.swctl.uchVisibility = SWL_VISIBLE;
        e.swctl.fbJump = SWL_JUMPABLE;
        std::memcpy(e.swctl.szSwtitle, title.data(), std::min(title.size() + 1, sizeof(e.swctl.szSwtitle)));
    }
};

CraftedList* crafted = nullptr;

}  // namespace

// Stands in for the layer's query in this binary.
ULONG EXPENTRY WinQuerySwitchList(HAB habArg, PSWBLOCK pswblk, ULONG usDataLength) {
    ++crafted->queries;
    crafted->habSeen = habArg;
    crafted->lengthSeen = usDataLength;
    std::memcpy(pswblk, crafted->bytes.data(), std::min<std::size_t>(usDataLength, crafted->bytes.size()));
    return crafted->count;
}

namespace {

// The utility's windows and globals set up as its start-up leaves them, without the loop.
class Search : public testing::Test {
protected:
    pm::sim::Desktop desktop;
    CraftedList list;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND cancel = NULLHANDLE;

    void SetUp() override {
        crafted = &list;
        pm::useDriver(desktop.connect());
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "vesk2Window", vesk2WindowProc, 0, 0);
        ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "vesk2Window", "Orvalent Auto Receive", 0, NULLHANDLE,
                                   ID_MAINWND, &hwndClient);
        cancel = WinCreateWindow(hwndClient, WC_BUTTON, "~Cancel", WS_VISIBLE, 65, 9, 100, 30, hwndClient, HWND_TOP,
                                 ID_CANCEL, nullptr, nullptr);
        ASSERT_NE(cancel, NULLHANDLE);
        ulTimerId = 4711;  // whatever the previous arming returned
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        crafted = nullptr;
    }

    std::vector<Event> away() const { return desktop.journal(Kind::PostedAway); }
    bool quitQueued() {
        QMSG qmsg;
        return WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0) == FALSE && qmsg.msg == WM_QUIT && qmsg.hwnd == hwndClient;
    }
    void expectTriggered(HWND target) {
        ASSERT_EQ(away().size(), 2u) << journalText(desktop);
        EXPECT_EQ(away()[0].hwnd, target);
        EXPECT_EQ(away()[0].a, ULONG{WM_COMMAND});
        EXPECT_EQ(away()[1].hwnd, target);
        EXPECT_EQ(away()[1].a, ULONG{WM_SYSCOMMAND});
        EXPECT_FALSE(WinIsWindowEnabled(cancel));
        EXPECT_TRUE(desktop.journal(Kind::TimerArmed).empty());
        EXPECT_EQ(ulTimerId, 4711u);
        EXPECT_TRUE(quitQueued());
    }
    void expectWaitingOn() {
        EXPECT_TRUE(away().empty()) << journalText(desktop);
        EXPECT_TRUE(WinIsWindowEnabled(cancel));
        const auto armed = desktop.journal(Kind::TimerArmed);
        ASSERT_EQ(armed.size(), 1u);
        EXPECT_EQ(armed[0].hwnd, hwndClient);
        EXPECT_EQ(armed[0].a, ID_TIMER);
        EXPECT_EQ(armed[0].b, 1000u);
        EXPECT_EQ(ulTimerId, ID_TIMER);
    }
};

TEST_F(Search, AsksForTheWholeBufferWithoutAnAnchorBlock) {
    list.fill(3);
    sendAutoReceive();
    EXPECT_EQ(list.queries, 1);
    EXPECT_EQ(list.habSeen, NULLHANDLE);
    EXPECT_EQ(list.lengthSeen, 10000u);
}

struct TitleCase {
    const char* name;
    std::string title;
    bool matches;
};

class Titles : public Search, public testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, OnlyTheExactTitleMatches) {
    list.fill(5);
    list.setTitle(2, GetParam().title);
    sendAutoReceive();
    if (GetParam().matches)
        expectTriggered(CraftedList::windowOf(2));
    else
        expectWaitingOn();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Titles,
    testing::Values(TitleCase{"exact", "Orvalent - Fax Window", true},
                    TitleCase{"lower_case", "orvalent - fax window", false},
                    TitleCase{"upper_case", "ORVALENT - FAX WINDOW", false},
                    TitleCase{"leading_blank", " Orvalent - Fax Window", false},
                    TitleCase{"trailing_blank", "Orvalent - Fax Window ", false},
                    TitleCase{"prefix", "Orvalent - Fax", false},
                    TitleCase{"longer", "Orvalent - Fax Window 2", false},
                    TitleCase{"contains", "[Orvalent - Fax Window]", false},
                    TitleCase{"en_dash", "Orvalent \xE2\x80\x93 Fax Window", false},
                    TitleCase{"own_window", "Orvalent Auto Receive", false},
                    TitleCase{"empty", "", false}),
    [](const testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

TEST_F(Search, TitleFieldWithoutNulIsComparedWithinItsBounds) {
    list.fill(3);
    std::memset(list.entry(1).swctl.szSwtitle, 'O', 64);
    std::memcpy(list.entry(2).swctl.szSwtitle, "Orvalent - Fax Window", 21);
    std::memset(list.entry(2).swctl.szSwtitle + 21, 'x', 43);  // the target, then no NUL at all
    sendAutoReceive();
    expectWaitingOn();
}

TEST_F(Search, HiddenAndUnjumpableEntriesAreSearchedToo) {
    list.fill(4);
    list.setTitle(1, kFaxTitle);
    list.entry(1).swctl.uchVisibility = SWL_INVISIBLE;
    list.entry(1).swctl.fbJump = SWL_NOTJUMPABLE;
    sendAutoReceive();
    expectTriggered(CraftedList::windowOf(1));
}

TEST_F(Search, TheHighestMatchingIndexIsTaken) {
    list.fill(10);
    list.setTitle(3, kFaxTitle);
    list.setTitle(7, kFaxTitle);
    sendAutoReceive();
    expectTriggered(CraftedList::windowOf(7));
}

TEST_F(Search, PostsGoToTheMatchingEntrysOwnWindow) {
    list.fill(3);
    list.setTitle(1, kFaxTitle);
    list.entry(0).swctl.hwnd = 0x111;
    list.entry(1).swctl.hwnd = 0x222;
    list.entry(2).swctl.hwnd = 0x333;
    sendAutoReceive();
    expectTriggered(0x222);
}

TEST_F(Search, SingleEntryAtIndexZeroIsFound) {
    list.fill(1);
    list.setTitle(0, kFaxTitle);
    sendAutoReceive();
    expectTriggered(CraftedList::windowOf(0));
}

TEST_F(Search, EmptyListWaitsOn) {
    list.fill(0);
    sendAutoReceive();
    expectWaitingOn();
}

class HugeCounts : public Search, public testing::WithParamInterface<ULONG> {};

TEST_P(HugeCounts, NoEntryBeyondTheBufferIsRead) {
    // The buffer holds 99 entries; whatever the count says, the search starts at entry 98.
    list.fill(99);
    list.count = GetParam();
    list.setTitle(98, kFaxTitle);
    sendAutoReceive();
    expectTriggered(CraftedList::windowOf(98));
}

INSTANTIATE_TEST_SUITE_P(Table, HugeCounts, testing::Values(99u, 100u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu));

TEST_F(Search, FailedPostStillEndsTheProgram) {
    // The windows of the crafted list are unknown to the desktop: both posts fail.
    list.fill(2);
    list.setTitle(1, kFaxTitle);
    sendAutoReceive();
    ASSERT_EQ(away().size(), 2u);
    EXPECT_EQ(away()[0].text, "no such window");
    EXPECT_TRUE(quitQueued());
}

}  // namespace
