// title_bytes_test.cpp - hostile title bytes on the simulated desktop: what the switch list
// makes of them, and that the utility never takes one for the fax window's title.
#include "tests/program/harness.h"

#include <string>

namespace {

using namespace std::string_literals;
using namespace vesk2test;

struct TitleCase {
    const char* name;
    std::string raw;     // the title as the display reports it
    std::string listed;  // what the switch list holds, up to its NUL
};

class HostileTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(HostileTitle, IsListedCutToOneStringAndNeverTakenForTheFaxWindow) {
    pm::sim::Desktop desktop;
    const HWND fax = desktop.addEntry(kFaxTitle);
    const HWND hostile = desktop.addEntry(GetParam().raw);  // newer: the search meets it first

    pm::useDriver(desktop.connect());
    const HAB habListing = WinInitialize(0);
    std::vector<ULONG> buffer(2500);
    auto* block = reinterpret_cast<PSWBLOCK>(buffer.data());
    ASSERT_EQ(WinQuerySwitchList(NULLHANDLE, block, 10000), 2u);
    EXPECT_EQ(block->aswentry[1].swctl.hwnd, hostile);
    EXPECT_EQ(std::string(block->aswentry[1].swctl.szSwtitle), GetParam().listed);
    WinTerminate(habListing);

    EXPECT_EQ(runUtility(desktop), 1);
    const auto away = desktop.journal(Kind::PostedAway);
    ASSERT_EQ(away.size(), 2u) << journalText(desktop);
    EXPECT_EQ(away[0].hwnd, fax);
    EXPECT_EQ(away[1].hwnd, fax);
}

const std::string kFax = kFaxTitle;

INSTANTIATE_TEST_SUITE_P(
    Table, HostileTitle,
    testing::Values(TitleCase{"megabyte", kFax + std::string(1 << 20, 'x'), kFax + std::string(42, 'x')},
                    TitleCase{"exactly_64_bytes", kFax + std::string(43, 'x'), kFax + std::string(42, 'x')},
                    TitleCase{"invalid_utf8", kFax + "\xFF", kFax + "\xFF"},
                    TitleCase{"overlong_utf8_blank", "Orvalent\xC0\xA0- Fax Window", "Orvalent\xC0\xA0- Fax Window"},
                    // A NUL would end the title early and pass a longer title off as the fax
                    // window's: it is listed as '?', never as the end of the title.
                    TitleCase{"nul_then_more", kFax + "\0 (copy)"s, kFax + "? (copy)"},
                    TitleCase{"nul_first", "\0"s + kFax, "?" + kFax},
                    TitleCase{"nul_inside_past_the_cut", kFax + std::string(60, '\0') + "x", kFax + std::string(42, '?')}),
    [](const testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

TEST(TitleBytes, TerminatorsStoredWithTheTitleAreNotPartOfIt) {
    // Some programs store the C string's NUL (or several) in their title property.
    for (const std::string& raw : {kFax + "\0"s, kFax + std::string(100, '\0')}) {
        pm::sim::Desktop desktop;
        desktop.addEntry("Terminal");
        const HWND fax = desktop.addEntry(raw);
        EXPECT_EQ(runUtility(desktop), 1);
        const auto away = desktop.journal(Kind::PostedAway);
        ASSERT_EQ(away.size(), 2u) << journalText(desktop);
        EXPECT_EQ(away[0].hwnd, fax);
    }
}

}  // namespace
