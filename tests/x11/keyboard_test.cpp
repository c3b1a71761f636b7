// keyboard_test.cpp - keys translated on the layouts people type on, from keymaps compiled
// by name (no display needed).
#include "pm/x11/keyboard.h"

#include "pm/driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pm::x11::KeyTranslator;

// Keys by their evdev codes, and the core state bits of a key event.
constexpr xkb_keycode_t kKeyC = 54;  // <AB03>: C on a US keyboard
constexpr xkb_keycode_t kKeyA = 38;  // <AC01>: A on a US keyboard, Q on a French one
constexpr uint16_t kShiftBit = 0x1, kControlBit = 0x4, kAltBit = 0x8;
constexpr uint16_t group(unsigned index) { return static_cast<uint16_t>(index << 13); }

struct KeyCase {
    const char* name;
    const char* layouts;
    xkb_keycode_t keycode;
    uint16_t state;
    uint32_t codepoint;
    ULONG modifiers;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyTranslatorTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslatorTest, GivesTheCharacterAShortcutIsWrittenWith) {
    const KeyCase& c = GetParam();
    auto translator = KeyTranslator::fromNames(c.layouts);
    ASSERT_NE(translator, nullptr) << "no keymap for " << c.layouts;
    const pm::x11::KeyPress key = translator->translate(c.keycode, c.state);
    EXPECT_EQ(key.codepoint, c.codepoint) << "U+" << std::hex << key.codepoint;
    EXPECT_EQ(key.modifiers, c.modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTranslatorTest,
    ::testing::Values(
        KeyCase{"UsAltC", "us", kKeyC, kAltBit, 'c', pm::kAlt},
        KeyCase{"UsAltShiftC", "us", kKeyC, kAltBit | kShiftBit, 'C', pm::kAlt | pm::kShift},
        // Control does not turn a letter into a control code: the simulated desktop agrees.
        KeyCase{"UsControlC", "us", kKeyC, kControlBit, 'c', pm::kControl},
        KeyCase{"GermanAltC", "de", kKeyC, kAltBit, 'c', pm::kAlt},
        KeyCase{"FrenchAltC", "fr", kKeyC, kAltBit, 'c', pm::kAlt},
        // A Latin layout keeps its own letters: on a French keyboard this key is Q, not A.
        KeyCase{"FrenchAltQ", "fr", kKeyA, kAltBit, 'q', pm::kAlt},
        // Russian alone: the Latin letter comes from the same key on a US keyboard.
        KeyCase{"RussianAltC", "ru", kKeyC, kAltBit, 'c', pm::kAlt},
        KeyCase{"RussianAltShiftC", "ru", kKeyC, kAltBit | kShiftBit, 'C', pm::kAlt | pm::kShift},
        KeyCase{"RussianControlC", "ru", kKeyC, kControlBit, 'c', pm::kControl},
        // Typing without Control or Alt keeps the layout's own character: Cyrillic es.
        KeyCase{"RussianPlainC", "ru", kKeyC, 0, 0x0441, 0},
        // us,ru with the Russian group active: the Latin letter of the keymap's own US group.
        KeyCase{"UsRuRussianActiveAltC", "us,ru", kKeyC, kAltBit | group(1), 'c', pm::kAlt},
        KeyCase{"UsRuRussianActiveAltShiftC", "us,ru", kKeyC, kAltBit | kShiftBit | group(1), 'C',
                pm::kAlt | pm::kShift},
        KeyCase{"UsRuRussianActivePlainC", "us,ru", kKeyC, group(1), 0x0441, 0},
        KeyCase{"GreekAltC", "gr", kKeyC, kAltBit, 'c', pm::kAlt}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

}  // namespace
