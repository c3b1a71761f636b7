// driver_switch_list_test.cpp - other programs' windows: listing them and posting to them.
#include "pm/x11/switch_list.h"
#include "tests/x11/driver_fixture.h"

namespace xtest {
namespace {

using namespace std::chrono_literals;

class ForeignTest : public DriverTest {
protected:
    std::vector<pm::SwitchEntry> list() {
        auto entries = driver_->switchList();
        EXPECT_TRUE(entries.has_value());
        return entries.value_or(std::vector<pm::SwitchEntry>{});
    }
    static std::optional<size_t> indexOf(const std::vector<pm::SwitchEntry>& entries, xcb_window_t window) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].hwnd == window) return i;
        return std::nullopt;
    }
};

TEST_P(ForeignTest, ListsTopLevelWindowsOldestFirstWithTitles) {
    ForeignWindow first(server_, "Orvalent - Fax Window");
    ForeignWindow second(server_, "Second window");
    ForeignWindow hidden(server_, "Hidden from the task bar", {.skipTaskbar = true});
    ForeignWindow legacy(server_, "Only WM_NAME", {.netWmName = false});
    ASSERT_TRUE(waitManaged(server_, {first.id(), second.id(), hidden.id(), legacy.id()}));

    const auto entries = list();
    const auto i1 = indexOf(entries, first.id()), i2 = indexOf(entries, second.id()),
               i3 = indexOf(entries, hidden.id()), i4 = indexOf(entries, legacy.id());
    ASSERT_TRUE(i1 && i2 && i3 && i4);
    EXPECT_LT(*i1, *i2);
    EXPECT_LT(*i2, *i3);
    EXPECT_LT(*i3, *i4);
    EXPECT_EQ(entries[*i1].title, "Orvalent - Fax Window");
    EXPECT_EQ(entries[*i2].title, "Second window");
    EXPECT_EQ(entries[*i4].title, "Only WM_NAME");
    EXPECT_FALSE(entries[*i1].hidden);
    EXPECT_TRUE(entries[*i3].hidden);
}

TEST_P(ForeignTest, ADesktopWithNoOtherProgramGivesAnEmptyList) {
    const auto entries = driver_->switchList();
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
}

TEST_P(ForeignTest, LeavesOutWindowsThatAreNotShown) {
    ForeignWindow shown(server_, "Shown");
    ForeignWindow unmapped(server_, "Never mapped", {.map = false});
    ASSERT_TRUE(waitManaged(server_, {shown.id()}));
    const auto entries = list();
    EXPECT_TRUE(indexOf(entries, shown.id()));
    EXPECT_FALSE(indexOf(entries, unmapped.id()));
}

TEST_P(ForeignTest, TitlesAreFetchedOnlyAsFarAsTheLayerCanUseThem) {
    const std::string huge(1 << 20, 'x');
    ForeignWindow hostile(server_, huge);
    ASSERT_TRUE(waitManaged(server_, {hostile.id()}));
    const auto entries = list();
    const auto i = indexOf(entries, hostile.id());
    ASSERT_TRUE(i);
    EXPECT_EQ(entries[*i].title, std::string(pm::x11::kTitleFetchLongs * 4, 'x'));
}

TEST_P(ForeignTest, PostReachesTheWindowInTheWireFormatInOrder) {
    ForeignWindow target(server_, "Orvalent - Fax Window");
    ASSERT_TRUE(driver_->postToForeign(target.id(), WM_COMMAND, 119, 0x00010002));
    ASSERT_TRUE(driver_->postToForeign(target.id(), WM_SYSCOMMAND, SC_MINIMIZE, 0));
    const auto posted = server_.receivePosted(3, 2s);  // a third one must not come
    EXPECT_EQ(posted, (std::vector<PostedMessage>{{target.id(), WM_COMMAND, 119, 0x00010002},
                                                  {target.id(), WM_SYSCOMMAND, SC_MINIMIZE, 0}}));
}

TEST_P(ForeignTest, PostToAVanishedWindowFailsAndTheDriverCarriesOn) {
    ForeignWindow gone(server_, "Orvalent - Fax Window");
    const xcb_window_t id = gone.id();
    gone.destroy();
    server_.sync();
    EXPECT_FALSE(driver_->postToForeign(id, WM_COMMAND, 119, 0x00010002));

    ForeignWindow alive(server_, "Still here");
    ASSERT_TRUE(waitManaged(server_, {alive.id()}));
    EXPECT_TRUE(indexOf(list(), alive.id()));
    EXPECT_TRUE(driver_->postToForeign(alive.id(), WM_COMMAND, 1, 2));
    EXPECT_EQ(server_.receivePosted(1, 5s), (std::vector<PostedMessage>{{alive.id(), WM_COMMAND, 1, 2}}));
}

INSTANTIATE_TEST_SUITE_P(X11, ForeignTest, ::testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace xtest
