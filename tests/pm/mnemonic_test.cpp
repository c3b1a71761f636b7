// mnemonic_test.cpp - the one reading of a label's '~' marks, shared by the painter, the
// keys and the screen reader.
#include "pm/core/mnemonic.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

constexpr size_t kNone = std::string::npos;

struct MnemonicCase {
    const char* text;
    const char* shown;   // what is drawn and spoken
    size_t start;        // the underlined letter's bytes in `shown`
    size_t length;
    uint32_t letter;     // what Alt is matched with
};

class MnemonicTest : public ::testing::TestWithParam<MnemonicCase> {
protected:
    // Case folding beyond ASCII is the C library's, in a UTF-8 locale as the layer runs in.
    static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_P(MnemonicTest, TildeMarksTheLetterAltPresses) {
    const auto& c = GetParam();
    const pm::core::Mnemonic m = pm::core::parseMnemonic(c.text);
    EXPECT_EQ(m.shown, c.shown);
    EXPECT_EQ(m.underlineStart, c.start);
    EXPECT_EQ(m.underlineLength, c.length);
    EXPECT_EQ(pm::core::mnemonicLetter(c.text), c.letter);
}

TEST(MnemonicKeyName, TheLetterInLowerCaseAsKeyBindingsNameIt) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(pm::core::mnemonicKeyName("~Cancel"), "c");
    EXPECT_EQ(pm::core::mnemonicKeyName("~\xD0\x9E\xD1\x82"), "\xD0\xBE");           // О → о
    EXPECT_EQ(pm::core::mnemonicKeyName("~\xD8\xA3\xD9\x84"), "\xD8\xA3");           // أ has no case
    EXPECT_EQ(pm::core::mnemonicKeyName("~\xF0\x90\x90\x80x"), "\xF0\x90\x90\xA8");  // Deseret 𐐀 → 𐐨
    EXPECT_EQ(pm::core::mnemonicKeyName("Plain"), "");
    EXPECT_EQ(pm::core::mnemonicKeyName("~\xC3"), "");  // not UTF-8: no key
}

INSTANTIATE_TEST_SUITE_P(
    Labels, MnemonicTest,
    ::testing::Values(MnemonicCase{"~Cancel", "Cancel", 0, 1, 'c'}, MnemonicCase{"E~xit", "Exit", 1, 1, 'x'},
                      MnemonicCase{"Plain", "Plain", kNone, 0, 0}, MnemonicCase{"a~~b", "a~b", kNone, 0, 0},
                      MnemonicCase{"~~~b", "~b", 1, 1, 'b'}, MnemonicCase{"end~", "end", kNone, 0, 0},
                      MnemonicCase{"~A~B", "AB", 0, 1, 'a'},
                      MnemonicCase{"x~\xC3\xA9t\xC3\xA9", "x\xC3\xA9t\xC3\xA9", 1, 2, 0xE9},
                      MnemonicCase{"~\xC3", "\xC3", 0, 1, 0},                            // a cut sequence
                      MnemonicCase{"~\xD0\x9E\xD1\x82", "\xD0\x9E\xD1\x82", 0, 2, 0x43E},  // Cyrillic О → о
                      MnemonicCase{"~\xC4\xB0ptal", "\xC4\xB0ptal", 0, 2, 'i'},            // Turkish İ
                      MnemonicCase{"\xE5\x8F\x96\xE6\xB6\x88(~C)", "\xE5\x8F\x96\xE6\xB6\x88(C)", 7, 1, 'c'}));

TEST(FoldCaseTest, KeysOfEitherCaseMeetTheSameLetter) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(pm::core::foldCase('A'), uint32_t('a'));
    EXPECT_EQ(pm::core::foldCase('a'), uint32_t('a'));
    EXPECT_EQ(pm::core::foldCase(0x391), 0x3B1u);  // Greek Alpha
    EXPECT_EQ(pm::core::foldCase(0x5D1), 0x5D1u);  // Hebrew bet has no case
}

}  // namespace
