// Accelerator tables: the binary layout and which key presses they match.
#include "pm/core/accelerator.h"
#include "pm/driver.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Takes ints because std::byte has no implicit conversion from integers; the cast keeps only the
// low eight bits.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

TEST(AccelTable, ReadsTheBinaryLayout) {
    std::string error;
    // Words are stored low byte first: a count of 2, one more word, then six bytes an entry. 0x21
    // 0x00 is the flags, 0x63 0x00 the key 'c', and 0x01 0x01 gives command 0x0101 = 257.
    const auto table = pm::core::readAccelTable(
        bytes({0x02, 0x00, 0xB5, 0x01, 0x21, 0x00, 0x63, 0x00, 0x01, 0x01, 0x21, 0x00, 0x43, 0x00, 0x01, 0x01}), error);
    ASSERT_TRUE(table) << error;
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[0].fs, AF_CHAR | AF_ALT);
    EXPECT_EQ((*table)[0].key, 'c');
    EXPECT_EQ((*table)[1].key, 'C');
    EXPECT_EQ((*table)[1].cmd, 257);
}

TEST(AccelTable, ShortDataIsAnError) {
    std::string error;
    EXPECT_FALSE(pm::core::readAccelTable(bytes({0x02}), error));
    // The count promises two entries but the bytes end after the first.
    EXPECT_FALSE(pm::core::readAccelTable(bytes({0x02, 0x00, 0xB5, 0x01, 0x21, 0x00, 0x63, 0x00, 0x01, 0x01}), error));
    EXPECT_FALSE(error.empty());
    // A count of zero with a complete header is a valid, empty table, not an error.
    EXPECT_TRUE(pm::core::readAccelTable(bytes({0x00, 0x00, 0xB5, 0x01}), error));
}

// A case sets either codepoint or virtualKey and leaves the other 0.
struct KeyCase {
    uint32_t codepoint;
    ULONG virtualKey;
    ULONG modifiers;
    int expected;  // command, or 0 for no match
};

class AccelMatch : public testing::TestWithParam<KeyCase> {};

TEST_P(AccelMatch, MatchesAsTheTableSays) {
    const std::array<ACCEL, 4> table{{{AF_CHAR | AF_ALT, 'c', 257},
                                      {AF_CHAR | AF_ALT, 'C', 257},
                                      {AF_VIRTUALKEY | AF_CONTROL, VK_F1, 300},
                                      {AF_CHAR | AF_SHIFT, 'q', 301}}};
    const KeyCase& k = GetParam();
    const ACCEL* hit = pm::core::matchAccelerator(table, k.codepoint, k.virtualKey, k.modifiers);
    // No match becomes 0, so no entry in the table may use command 0.
    EXPECT_EQ(hit ? hit->cmd : 0, k.expected);
}

// A character entry without AF_SHIFT still matches with Shift held, but extra Control rejects it;
// the virtual key entry rejects extra Shift.
INSTANTIATE_TEST_SUITE_P(Table, AccelMatch,
                         testing::Values(KeyCase{'c', 0, pm::kAlt, 257}, KeyCase{'C', 0, pm::kAlt | pm::kShift, 257},
                                         KeyCase{'C', 0, pm::kAlt, 257},  // Caps Lock: upper case without Shift
                                         KeyCase{'c', 0, 0, 0}, KeyCase{'c', 0, pm::kControl, 0},
                                         KeyCase{'c', 0, pm::kAlt | pm::kControl, 0}, KeyCase{'d', 0, pm::kAlt, 0},
                                         KeyCase{0, VK_F1, pm::kControl, 300}, KeyCase{0, VK_F1, 0, 0},
                                         KeyCase{0, VK_F1, pm::kControl | pm::kShift, 0},
                                         KeyCase{'q', 0, 0, 0}, KeyCase{'q', 0, pm::kShift, 301}));

}  // namespace
