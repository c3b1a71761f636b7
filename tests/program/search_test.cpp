// The search over crafted switch-list buffers. This test binary supplies the
// switch-list query itself, so that the utility sees exactly the bytes and the
// count a test lays out, however malformed.
#include "harness.h"
#include "tests/support/near_miss_titles.h"

#include <algorithm>
#include <cstddef>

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

// The utility run whole, its own start-up included: its first search, 500 ms after start-up,
// reads the crafted list. A run that waits on after it is ended by a close request at 600 ms.
class Search : public testing::Test {
protected:
    pm::sim::Desktop desktop;
    CraftedList list;

    void SetUp() override { crafted = &list; }
    void TearDown() override { crafted = nullptr; }

    void runFirstSearch() {
        desktop.closeAt(600);
        ASSERT_EQ(runUtility(desktop), 1) << journalText(desktop);
        ASSERT_EQ(list.queries, 1);
    }
    std::vector<Event> away() const { return desktop.journal(Kind::PostedAway); }
    // What the search did: the events of a kind at its time.
    std::vector<Event> bySearch(Kind kind) const {
        std::vector<Event> out;
        for (const Event& e : desktop.journal(kind))
            if (e.time == 500) out.push_back(e);
        return out;
    }
    bool quitPostedBySearch() const {
        const auto posted = bySearch(Kind::Posted);
        return std::any_of(posted.begin(), posted.end(), [](const Event& e) { return e.a == WM_QUIT; });
    }
    void expectTriggered(HWND target) {
        ASSERT_EQ(away().size(), 2u) << journalText(desktop);
        EXPECT_EQ(away()[0].hwnd, target);
        EXPECT_EQ(away()[0].a, ULONG{WM_COMMAND});
        EXPECT_EQ(away()[1].hwnd, target);
        EXPECT_EQ(away()[1].a, ULONG{WM_SYSCOMMAND});
        const auto disabled = bySearch(Kind::Disabled);
        ASSERT_EQ(disabled.size(), 1u);
        const auto made = desktop.journal(Kind::Created);
        const auto button = std::find_if(made.begin(), made.end(), [](const Event& e) { return e.a == ID_CANCEL; });
        ASSERT_NE(button, made.end());
        EXPECT_EQ(disabled[0].hwnd, button->hwnd);
        EXPECT_TRUE(bySearch(Kind::TimerArmed).empty());
        EXPECT_TRUE(quitPostedBySearch());
    }
    void expectWaitingOn() {
        EXPECT_TRUE(away().empty()) << journalText(desktop);
        EXPECT_TRUE(bySearch(Kind::Disabled).empty());
        const auto armed = bySearch(Kind::TimerArmed);
        ASSERT_EQ(armed.size(), 1u);
        EXPECT_EQ(armed[0].hwnd, hwndClient);
        EXPECT_EQ(armed[0].a, ID_TIMER);
        EXPECT_EQ(armed[0].b, 1000u);
        EXPECT_EQ(ulTimerId, ID_TIMER);
        EXPECT_FALSE(quitPostedBySearch());
    }
};

TEST_F(Search, AsksForTheWholeBufferWithoutAnAnchorBlock) {
    list.fill(3);
    runFirstSearch();
    EXPECT_EQ(list.habSeen, NULLHANDLE);
    EXPECT_EQ(list.lengthSeen, 10000u);
}

TEST_F(Search, TheExactTitleMatches) {
    list.fill(5);
    list.setTitle(2, kFaxTitle);
    runFirstSearch();
    expectTriggered(CraftedList::windowOf(2));
}

class NearMisses : public Search, public testing::WithParamInterface<NearMiss> {};

TEST_P(NearMisses, DoNotMatch) {
    list.fill(5);
    list.setTitle(2, GetParam().title);
    runFirstSearch();
    expectWaitingOn();
}

INSTANTIATE_TEST_SUITE_P(Table, NearMisses, testing::ValuesIn(kNearMisses),
                         [](const testing::TestParamInfo<NearMiss>& param) { return std::string(param.param.name); });

TEST_F(Search, TitleFieldWithoutNulIsComparedWithinItsBounds) {
    list.fill(3);
    std::memset(list.entry(1).swctl.szSwtitle, 'O', 64);
    std::memcpy(list.entry(2).swctl.szSwtitle, "Orvalent - Fax Window", 21);
    std::memset(list.entry(2).swctl.szSwtitle + 21, 'x', 43);  // the target, then no NUL at all
    runFirstSearch();
    expectWaitingOn();
}

TEST_F(Search, HiddenAndUnjumpableEntriesAreSearchedToo) {
    list.fill(4);
    list.setTitle(1, kFaxTitle);
    list.entry(1).swctl.uchVisibility = SWL_INVISIBLE;
    list.entry(1).swctl.fbJump = SWL_NOTJUMPABLE;
    runFirstSearch();
    expectTriggered(CraftedList::windowOf(1));
}

TEST_F(Search, TheHighestMatchingIndexIsTaken) {
    list.fill(10);
    list.setTitle(3, kFaxTitle);
    list.setTitle(7, kFaxTitle);
    runFirstSearch();
    expectTriggered(CraftedList::windowOf(7));
}

TEST_F(Search, PostsGoToTheMatchingEntrysOwnWindow) {
    list.fill(3);
    list.setTitle(1, kFaxTitle);
    list.entry(0).swctl.hwnd = 0x111;
    list.entry(1).swctl.hwnd = 0x222;
    list.entry(2).swctl.hwnd = 0x333;
    runFirstSearch();
    expectTriggered(0x222);
}

TEST_F(Search, SingleEntryAtIndexZeroIsFound) {
    list.fill(1);
    list.setTitle(0, kFaxTitle);
    runFirstSearch();
    expectTriggered(CraftedList::windowOf(0));
}

TEST_F(Search, EmptyListWaitsOn) {
    list.fill(0);
    runFirstSearch();
    expectWaitingOn();
}

class HugeCounts : public Search, public testing::WithParamInterface<ULONG> {};

TEST_P(HugeCounts, NoEntryBeyondTheBufferIsRead) {
    // The buffer holds 99 entries; whatever the count says, the search starts at entry 98.
    list.fill(99);
    list.count = GetParam();
    list.setTitle(98, kFaxTitle);
    runFirstSearch();
    expectTriggered(CraftedList::windowOf(98));
}

TEST_P(HugeCounts, TheBytesPastTheLastWholeEntryAreNeverRead) {
    // The buffer's last bytes hold the fax window's title and a window where a 100th entry
    // would hold them: not an entry, whatever the count says.
    list.fill(99);
    list.count = GetParam();
    const std::size_t swctl = sizeof(ULONG) + 99 * sizeof(SWENTRY) + offsetof(SWENTRY, swctl);
    const std::size_t title = swctl + offsetof(SWCNTRL, szSwtitle);
    const HWND window = CraftedList::windowOf(99);
    std::memcpy(list.bytes.data() + swctl + offsetof(SWCNTRL, hwnd), &window, sizeof window);
    std::memcpy(list.bytes.data() + title, kFaxTitle, std::strlen(kFaxTitle) + 1);
    runFirstSearch();
    // The utility's buffer took those bytes, past its 99 whole entries.
    ASSERT_GE(list.lengthSeen, title + std::strlen(kFaxTitle) + 1);
    expectWaitingOn();
}

INSTANTIATE_TEST_SUITE_P(Table, HugeCounts, testing::Values(99u, 100u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu));

TEST_F(Search, FailedPostStillEndsTheProgram) {
    // The windows of the crafted list are unknown to the desktop: both posts fail.
    list.fill(2);
    list.setTitle(1, kFaxTitle);
    runFirstSearch();
    ASSERT_EQ(away().size(), 2u);
    EXPECT_EQ(away()[0].text, "no such window");
    EXPECT_TRUE(quitPostedBySearch());
}

}  // namespace
