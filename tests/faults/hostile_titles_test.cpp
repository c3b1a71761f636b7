// hostile_titles_test.cpp - other programs' windows whose titles are built to hurt.
//
// Each hostile title holds the fax window's title in some malformed way: far too long, not
// UTF-8, filling the layer's 64-byte field with no room for a NUL, with NULs inside, or in a
// WM_NAME that is no text at all. None of them is the fax window's title, and a real fax window
// among them, older than all of them, is still the one the utility drives.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

struct HostileWindow {
    std::string name;
    std::vector<RawProperty> properties;
};

std::string target() { return std::string(kTargetTitle); }

// Both title properties, as most programs set them.
std::vector<RawProperty> titledAs(const std::string& bytes) {
    return {{"_NET_WM_NAME", "UTF8_STRING", 8, bytes}, {"WM_NAME", "STRING", 8, bytes}};
}

std::vector<HostileWindow> hostileWindows() {
    using namespace std::string_literals;
    const std::string megabyte = target() + std::string((1u << 20) - kTargetTitle.size(), 'x');
    const std::string exactly64 = target() + std::string(64 - kTargetTitle.size(), 'x');
    // The fax title in 16- and 32-bit units: the same bytes, in a format no text has.
    const std::string in16 = target() + "\0"s;
    const std::string in32 = target() + "\0\0\0"s;
    return {
        {"megabyte_net_wm_name", {{"_NET_WM_NAME", "UTF8_STRING", 8, megabyte}}},
        {"megabyte_wm_name", {{"WM_NAME", "STRING", 8, megabyte}}},
        {"megabyte_both", titledAs(megabyte)},
        {"invalid_utf8_trailing_byte", titledAs(target() + "\xFF")},
        {"invalid_utf8_cut_sequence", titledAs(target() + "\xE2\x80")},
        {"invalid_utf8_overlong_blank", titledAs("Orvalent\xC0\xA0- Fax Window")},
        {"exactly_64_bytes_no_nul", titledAs(exactly64)},
        {"nul_then_more", titledAs(target() + "\0 (copy)"s)},
        {"nul_first", titledAs("\0"s + target())},
        {"nul_inside", titledAs("Orvalent\0 - Fax Window"s)},
        // Longer than the layer reads of a title: the NULs it reads are inside the title.
        {"nul_run_past_what_is_read_then_more", titledAs(target() + std::string(300, '\0') + " (copy)")},
        {"wm_name_format_16", {{"WM_NAME", "STRING", 16, in16}}},
        {"wm_name_format_32", {{"WM_NAME", "STRING", 32, in32}}},
        {"wm_name_of_type_integer", {{"WM_NAME", "INTEGER", 8, target()}}},
        {"wm_name_of_type_atom", {{"WM_NAME", "ATOM", 32, in32}}},
        {"net_wm_name_of_type_string", {{"_NET_WM_NAME", "STRING", 8, target()}}},
    };
}

class HostileTitles : public testing::TestWithParam<Manager> {};

TEST_P(HostileTitles, NeverMatchAndTheRealFaxWindowAmongThemIsFound) {
    XServer server;
    const auto manager = startManager(server, GetParam());
    WindowMaker maker(server);
    const auto hostile = hostileWindows();
    std::map<xcb_window_t, std::string> names;
    std::vector<xcb_window_t> windows;
    // Half of them older than the fax window, half newer: the search meets those first.
    for (size_t i = 0; i < hostile.size(); ++i) {
        if (i == hostile.size() / 2) windows.push_back(maker.titled(kTargetTitle));
        windows.push_back(maker.withProperties(hostile[i].properties));
        names[windows.back()] = hostile[i].name;
    }
    const xcb_window_t fax = windows[hostile.size() / 2];
    ASSERT_TRUE(maker.shown({fax}, 30s));

    Utility utility(server);
    const auto posted = server.receivePosted(2, 30s);
    ASSERT_FALSE(posted.empty()) << "nothing was triggered: " << utility.said();
    EXPECT_EQ(posted.front().window, fax) << "taken for the fax window: " << names[posted.front().window];
    EXPECT_EQ(utility.waitExit(), kRanNormally);
    // It has ended: anything else it posted is in hand after one round trip.
    const auto more = server.drainPosted();
    EXPECT_TRUE(more.empty()) << "a third message, to " << names[more.front().window];
    EXPECT_EQ(posted, triggerOf(fax));
    EXPECT_EQ(utility.said(), "");
}

INSTANTIATE_TEST_SUITE_P(X11, HostileTitles, testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace faults
