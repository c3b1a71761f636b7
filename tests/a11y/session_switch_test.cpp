// The accessibility switch's own reading and writing of D-Bus messages, on bytes made here.
#include "pm/x11/a11y/session_switch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pm::x11::a11y::SessionSwitch;

// D-Bus marshalling written plainly, in either byte order, to hand the reader.
struct Bytes {
    bool big = false;
    std::vector<uint8_t> b;
    void pad(size_t n) {
        while (b.size() % n) b.push_back(0);
    }
    void u32(uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
};

struct Field {
    uint8_t code;
    char type;  // 'u', 's' or 'g'
    std::string text;
    uint32_t number = 0;
};

std::vector<uint8_t> message(uint8_t type, const std::vector<Field>& fields, const std::vector<uint8_t>& body,
                             bool big = false, uint8_t version = 1) {
    Bytes f{big, {}};
    for (const Field& field : fields) {
        f.pad(8);
        f.b.push_back(field.code);
        f.b.push_back(1);
        f.text(std::string(1, field.type));
        if (field.type == 'u') {
            f.u32(field.number);
        } else if (field.type == 'g') {
            f.b.push_back(static_cast<uint8_t>(field.text.size()));
            f.text(field.text);
        } else {
            f.u32(static_cast<uint32_t>(field.text.size()));
            f.text(field.text);
        }
    }
    Bytes m{big, {static_cast<uint8_t>(big ? 'B' : 'l'), type, 0, version}};
    m.u32(static_cast<uint32_t>(body.size()));
    m.u32(1);
    m.u32(static_cast<uint32_t>(f.b.size()));
    m.b.insert(m.b.end(), f.b.begin(), f.b.end());
    m.pad(8);
    m.b.insert(m.b.end(), body.begin(), body.end());
    return m.b;
}

// The answer to a Get of a boolean property: a variant holding "b" and the value.
std::vector<uint8_t> booleanReply(uint32_t replySerial, bool value, bool big = false) {
    Bytes body{big, {1, 'b', 0}};
    body.u32(value);
    return message(2, {{5, 'u', "", replySerial}, {7, 's', ":1.2"}, {8, 'g', "v"}}, body.b, big);
}

TEST(SessionSwitchMessages, ACallItWritesReadsBack) {
    const auto call = SessionSwitch::methodCall(3, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                "Get", {"org.a11y.Status", "IsEnabled"}, false);
    SessionSwitch::Message read;
    ASSERT_EQ(SessionSwitch::parse(call, read), call.size());
    EXPECT_EQ(read.type, 1);
    EXPECT_EQ(read.member, "Get");
    EXPECT_EQ(read.signature, "ss");
    // The two strings, each with its length before it and its NUL after it.
    const std::string body(read.body.begin(), read.body.end());
    EXPECT_EQ(body, std::string("\x0f\0\0\0org.a11y.Status\0\x09\0\0\0IsEnabled\0", 34));
    EXPECT_EQ(call[2] & 0x2, 0x2);  // it starts no launcher that is not running
}

TEST(SessionSwitchMessages, RepliesInEitherByteOrder) {
    for (const bool big : {false, true}) {
        const auto bytes = booleanReply(4, true, big);
        SessionSwitch::Message read;
        ASSERT_EQ(SessionSwitch::parse(bytes, read), bytes.size()) << big;
        EXPECT_EQ(read.type, 2);
        EXPECT_EQ(read.replySerial, 4u);
        EXPECT_EQ(read.signature, "v");
        EXPECT_EQ(read.bigEndian, big);
        EXPECT_EQ(read.body.size(), 8u);
    }
}

TEST(SessionSwitchMessages, TwoMessagesAreReadOneAtATime) {
    auto bytes = message(4, {{3, 's', "NameOwnerChanged"}}, {});
    const size_t first = bytes.size();
    const auto reply = booleanReply(9, false);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    SessionSwitch::Message read;
    ASSERT_EQ(SessionSwitch::parse(bytes, read), first);
    EXPECT_EQ(read.type, 4);
    EXPECT_EQ(read.member, "NameOwnerChanged");
}

TEST(SessionSwitchMessages, PartOfAMessageWaitsForTheRest) {
    const auto whole = booleanReply(4, true);
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, whole.size() - 1}) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        SessionSwitch::Message read;
        EXPECT_EQ(SessionSwitch::parse(part, read), 0u) << cut;
    }
}

TEST(SessionSwitchMessages, BytesThatAreNotDBusAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto badOrder = booleanReply(4, true);
    badOrder[0] = 'x';
    auto hugeBody = booleanReply(4, true);
    hugeBody[4] = 0;
    hugeBody[5] = 0;
    hugeBody[6] = 0;
    hugeBody[7] = 0x40;  // a gigabyte
    auto overrunString = message(4, {{3, 's', "Member"}}, {});
    overrunString[16 + 4] = 200;  // the member's length, past the header fields
    auto noNul = message(4, {{3, 's', "Member"}}, {});
    noNul[16 + 8 + 6] = 'x';  // the member's NUL
    const Case cases[] = {
        {"unknown byte order", badOrder},
        {"protocol version 2", message(2, {{5, 'u', "", 4}}, {}, false, 2)},
        {"a body of a gigabyte", hugeBody},
        {"a header field of a type none has", message(4, {{3, 'x', "Member"}}, {})},
        {"a string longer than the header", overrunString},
        {"a string without its NUL", noNul},
    };
    for (const Case& c : cases) {
        SessionSwitch::Message read;
        EXPECT_FALSE(SessionSwitch::parse(c.bytes, read).has_value()) << c.what;
    }
}

}  // namespace
