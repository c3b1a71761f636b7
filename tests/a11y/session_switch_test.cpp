// The accessibility switch's own reading and writing of D-Bus messages, on bytes made here.
#include "pm/x11/a11y/session_switch.h"
#include "tests/a11y/dbus_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using pm::x11::a11y::SessionSwitch;

using namespace dbustest;

// A round trip through the switch's own writer and reader, so an error both share would go unseen
// in type and member; the body and the flags are therefore compared with bytes spelled out by
// hand.
TEST(SessionSwitchMessages, ACallItWritesReadsBack) {
    const auto call = SessionSwitch::methodCall(3, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                "Get", {"org.a11y.Status", "IsEnabled"}, false);
    SessionSwitch::Message read;
    // The length parse gives must cover the whole call, final NUL included: a caller drops that
    // many bytes to reach the next message, as FakeBus::nextCall does.
    ASSERT_EQ(SessionSwitch::parse(call, read).length, call.size());
    EXPECT_EQ(read.type, 1);
    EXPECT_EQ(read.member, "Get");
    EXPECT_EQ(read.signature, "ss");
    // The two strings, each with its length before it and its NUL after it.
    const std::string body(read.body.begin(), read.body.end());
    // The explicit 34 is needed because the literal holds NULs, at which a plain C string would
    // end. It is 4 + 15 + 1 for the first string and 4 + 9 + 1 for the second, whose length
    // already falls on a multiple of 4, at 20, so no padding comes between.
    EXPECT_EQ(body, std::string("\x0f\0\0\0org.a11y.Status\0\x09\0\0\0IsEnabled\0", 34));
    EXPECT_EQ(call[2] & 0x2, 0x2);  // it starts no launcher that is not running
}

TEST(SessionSwitchMessages, RepliesInEitherByteOrder) {
    for (const bool big : {false, true}) {
        // The reply serial 4 reads as 0x04000000 if its bytes are taken in the wrong order, so the
        // check on it below fails unless the first byte, 'l' or 'B', is obeyed.
        const auto bytes = booleanReply(4, true, big);
        SessionSwitch::Message read;
        ASSERT_EQ(SessionSwitch::parse(bytes, read).kind, SessionSwitch::Parsed::Whole) << big;
        ASSERT_EQ(SessionSwitch::parse(bytes, read).length, bytes.size()) << big;
        EXPECT_EQ(read.type, 2);
        EXPECT_EQ(read.replySerial, 4u);
        EXPECT_EQ(read.signature, "v");
        EXPECT_EQ(read.bigEndian, big);
        // The body comes with its variant still wrapped: signature length 1, 'b', a NUL, one byte
        // of padding, then the boolean as four bytes.
        EXPECT_EQ(read.body.size(), 8u);
    }
}

TEST(SessionSwitchMessages, TwoMessagesAreReadOneAtATime) {
    auto bytes = message(4, {{3, 's', "NameOwnerChanged"}}, {});
    // Taken before the reply is appended: 16 fixed bytes and 25 of header field make 41, padded to
    // 48, and with no body the reply starts there.
    const size_t first = bytes.size();
    const auto reply = booleanReply(9, false);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    SessionSwitch::Message read;
    ASSERT_EQ(SessionSwitch::parse(bytes, read).length, first);
    EXPECT_EQ(read.type, 4);
    EXPECT_EQ(read.member, "NameOwnerChanged");
}

TEST(SessionSwitchMessages, PartOfAMessageWaitsForTheRest) {
    const auto whole = booleanReply(4, true);
    // Cuts at the edges: nothing, the byte order alone, one byte short of the 16 fixed bytes, just
    // those 16 (the lengths are known, but no field has come), and all but the last byte.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, whole.size() - 1}) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        SessionSwitch::Message read;
        // More tells the caller to receive and parse again from the same start; Broken here would
        // give up a healthy connection just because a message came in pieces.
        EXPECT_EQ(SessionSwitch::parse(part, read).kind, SessionSwitch::Parsed::More) << cut;
    }
}

using Parsed = SessionSwitch::Parsed;

TEST(SessionSwitchMessages, BrokenFramingIsRefusedAndAMalformedMessageSkipped) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Broken when the message's end cannot be relied on, so nothing after it can be read; Skip
        // when the lengths hold and only the contents are bad.
        Parsed::Kind kind;
    };
    auto badOrder = booleanReply(4, true);
    // The first byte says how to read the lengths; with neither 'l' nor 'B' there, the message's
    // end cannot be found.
    badOrder[0] = 'x';
    auto hugeBody = booleanReply(4, true);
    // The body's length is in bytes 4 to 7, lowest first, so this sets its top byte: 8 becomes
    // 0x40000008.
    hugeBody[7] = 0x40;  // a body of a gigabyte, past what D-Bus allows
    auto wrappingBody = booleanReply(4, true);
    for (int i = 4; i < 8; ++i) wrappingBody[static_cast<size_t>(i)] = 0xFF;  // 4 GiB - 1: would wrap a 32-bit sum
    auto wrappingFields = booleanReply(4, true);
    // Bytes 12 to 15 hold the length of the header fields, which must be checked before it is
    // padded to 8 and added to the rest.
    for (int i = 12; i < 16; ++i) wrappingFields[static_cast<size_t>(i)] = 0xFF;
    auto overrunString = message(4, {{3, 's', "Member"}}, {});
    // After the 16 fixed bytes come the field's code, its signature "s" with a length and a NUL,
    // then at 20 the string's length: 6 becomes 200, while the fields take just 15 bytes.
    overrunString[16 + 4] = 200;  // the member's length, past the header fields
    auto noNul = message(4, {{3, 's', "Member"}}, {});
    // The six letters take bytes 24 to 29, so their NUL is at 30, the last byte of the fields.
    noNul[16 + 8 + 6] = 'x';  // the member's NUL
    const Case cases[] = {
        {"unknown byte order", badOrder, Parsed::Broken},
        {"protocol version 2", message(2, {{5, 'u', "", 4}}, {}, false, 2), Parsed::Broken},
        {"a body of a gigabyte", hugeBody, Parsed::Broken},
        {"a body length that wraps", wrappingBody, Parsed::Broken},
        {"a header length that wraps", wrappingFields, Parsed::Broken},
        {"a header field of no type", message(4, {{3, 'r', "", 0, {}}}, {}), Parsed::Skip},
        {"a header field of two types", message(4, {{200, 'r', "uu", 0, {1, 0, 0, 0, 2, 0, 0, 0}}}, {}), Parsed::Skip},
        {"a string longer than the header", overrunString, Parsed::Skip},
        {"a string without its NUL", noNul, Parsed::Skip},
        {"a member that is a number", message(4, {{3, 'u', "", 7}}, {}), Parsed::Skip},
        {"a reply serial that is a string", message(2, {{5, 's', "4"}}, {}), Parsed::Skip},
        {"a signature that is a string", message(2, {{5, 'u', "", 4}, {8, 's', "v"}}, {}), Parsed::Skip},
        {"header field 0", message(4, {{0, 'u', "", 7}}, {}), Parsed::Skip},
    };
    for (const Case& c : cases) {
        SessionSwitch::Message read;
        const Parsed parsed = SessionSwitch::parse(c.bytes, read);
        EXPECT_EQ(parsed.kind, c.kind) << c.what;
        if (c.kind == Parsed::Skip) {
            // Skipped by its framing: the next message starts right after it, and is read.
            EXPECT_EQ(parsed.length, c.bytes.size()) << c.what;
            // A good reply put right behind the bad message shows that the length given leads to a
            // readable start, not just to a plausible number.
            auto twice = c.bytes;
            const auto next = booleanReply(9, true);
            twice.insert(twice.end(), next.begin(), next.end());
            SessionSwitch::Message after;
            const std::vector<uint8_t> rest(twice.begin() + static_cast<std::ptrdiff_t>(parsed.length), twice.end());
            EXPECT_EQ(SessionSwitch::parse(rest, after).kind, Parsed::Whole) << c.what;
            EXPECT_EQ(after.replySerial, 9u) << c.what;
        }
    }
}

// Bytes as D-Bus writes them little-endian: each value after the padding its type asks.
std::vector<uint8_t> le(std::initializer_list<int> bytes) {
    // No padding is added here: the lists below spell it out, and message() pads just before the
    // value's first byte.
    std::vector<uint8_t> out;
    for (const int b : bytes) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(SessionSwitchMessages, UnknownHeaderFieldsOfAnyTypeArePassedBy) {
    struct Case {
        const char* signature;
        std::vector<uint8_t> value;
    };
    // The padding inside a value depends on where it starts. For "at", code, signature and NUL
    // take 5 bytes, so the array's length goes at 8 and its element at 16, after four zeros which
    // that length of 8 leaves out. Padding between elements does count: the 13 of "aay" is 4 + 2,
    // 2 of padding, then 4 + 1.
    const Case cases[] = {
        {"y", le({7})},
        {"n", le({1, 2})},
        {"x", le({1, 2, 3, 4, 5, 6, 7, 8})},
        {"d", le({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"s", le({2, 0, 0, 0, 'h', 'i', 0})},
        {"ay", le({3, 0, 0, 0, 1, 2, 3})},
        {"at", le({8, 0, 0, 0, /* padding to 8 */ 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"v", le({1, 's', 0, /* pad */ 0, 2, 0, 0, 0, 'h', 'i', 0})},
        {"v", le({2, 'a', 'y', 0, 2, 0, 0, 0, 9, 9})},
        {"(us)", le({5, 0, 0, 0, 1, 0, 0, 0, 'x', 0})},
        {"a{sv}", le({16, 0, 0, 0, /* pad */ 0, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 1, 'y', 0, 5})},
        {"aay", le({13, 0, 0, 0, 2, 0, 0, 0, 1, 2, /* pad */ 0, 0, 1, 0, 0, 0, 3})},
        {"(v)", le({1, 'u', 0, 0, 5, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        for (const uint8_t code : {uint8_t{10}, uint8_t{200}}) {
            // The unknown field first, the known ones after it: they are read all the same.
            const auto bytes = message(2, {{code, 'r', c.signature, 0, c.value}, {5, 'u', "", 4}, {8, 'g', "v"}},
                                       {1, 'b', 0, 0, 1, 0, 0, 0});
            SessionSwitch::Message read;
            const Parsed parsed = SessionSwitch::parse(bytes, read);
            ASSERT_EQ(parsed.kind, Parsed::Whole) << c.signature << " " << int{code} << ": " << parsed.why;
            EXPECT_EQ(parsed.length, bytes.size()) << c.signature;
            // A value stepped over by the wrong number of bytes would put the reader off the start
            // of this field, and the serial would be lost or wrong.
            EXPECT_EQ(read.replySerial, 4u) << c.signature;
            EXPECT_EQ(read.signature, "v") << c.signature;
        }
    }
}

TEST(SessionSwitchMessages, AnOversizedMessageIsSkippedBeforeItIsAllHere) {
    // A body of 100 KiB: more than the switch ever reads, well within what D-Bus allows.
    auto bytes = message(4, {{3, 's', "Member"}}, std::vector<uint8_t>(100 * 1024, 0));
    // Kept before the cut: 32 bytes of padded header and 102400 of body, 102432 in all.
    const size_t total = bytes.size();
    bytes.resize(64);  // only its start has come
    SessionSwitch::Message read;
    const Parsed parsed = SessionSwitch::parse(bytes, read);
    EXPECT_EQ(parsed.kind, Parsed::Skip);
    // The length is more than the 64 bytes held, so a caller must go on dropping bytes as they
    // arrive until the whole length has passed.
    EXPECT_EQ(parsed.length, total);
}

// The portal's colour scheme, from its answers and its signal; anything else is none.
TEST(SessionSwitchMessages, TheColourSchemeIsReadFromThePortalsMessagesOnly) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Zero is a value the portal may send, "no preference", and differs from nullopt, which
        // means the message tells no scheme at all.
        std::optional<uint32_t> scheme;
    };
    auto cutValue = schemeReply(4, 1);
    cutValue.resize(cutValue.size() - 2);
    // The low byte of the length goes from 8 to 6, matching the two bytes removed; otherwise parse
    // would wait for more and colourSchemeIn would not be reached.
    cutValue[4] -= 2;  // the body's length, so that the framing holds
    const Case cases[] = {
        {"ReadOne's answer", schemeReply(4, 1), 1},
        {"ReadOne's answer, big-endian", schemeReply(4, 2, 1, ":1.5", true), 2},
        {"Read's answer", schemeReply(4, 1, 2), 1},
        {"no preference", schemeReply(4, 0), 0},
        {"the signal", settingChanged("org.freedesktop.appearance", "color-scheme", 1), 1},
        {"the signal, big-endian", settingChanged("org.freedesktop.appearance", "color-scheme", 2, ":1.5", true), 2},
        {"another setting", settingChanged("org.freedesktop.appearance", "accent-color", 1), std::nullopt},
        {"another namespace", settingChanged("org.gnome.desktop.interface", "color-scheme", 1), std::nullopt},
        {"three variants deep", schemeReply(4, 1, 3), std::nullopt},
        {"a boolean", booleanReply(4, true), std::nullopt},
        {"a value cut short", cutValue, std::nullopt},
        {"an error", message(3, {{5, 'u', "", 4}, {8, 'g', "v"}}, schemeValue(1, 1)), std::nullopt},
        {"a signature other than v", message(2, {{5, 'u', "", 4}, {8, 'g', "u"}}, {1, 0, 0, 0}), std::nullopt},
    };
    for (const Case& c : cases) {
        SessionSwitch::Message read;
        // Even the messages that hold no scheme must parse as whole, so that a nullopt below comes
        // from colourSchemeIn judging type, names, signature or value.
        ASSERT_EQ(SessionSwitch::parse(c.bytes, read).kind, SessionSwitch::Parsed::Whole) << c.what;
        EXPECT_EQ(SessionSwitch::colourSchemeIn(read), c.scheme) << c.what;
    }
}

}  // namespace
