// posted_message_test.cpp - the wire format of a posted message: written, and read from raw events.
#include "pm/x11/posted_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using pm::x11::decodePostedMessage;
using pm::x11::encodePostedMessage;
using pm::x11::PostedMessage;

constexpr xcb_atom_t kPostMsg = 0x1F0;
constexpr uint8_t kSentByAClient = 0x80;

// A ClientMessage as another process sends it; cases change one field at a time.
xcb_client_message_event_t posted(uint32_t window, uint32_t msg, uint32_t mp1, uint32_t mp2) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE | kSentByAClient;
    e.format = 32;
    e.window = window;
    e.type = kPostMsg;
    e.data.data32[0] = msg;
    e.data.data32[1] = mp1;
    e.data.data32[2] = mp2;
    return e;
}

std::optional<PostedMessage> decode(const xcb_client_message_event_t& e, xcb_atom_t atom = kPostMsg) {
    xcb_generic_event_t raw{};
    std::memcpy(&raw, &e, sizeof e);
    return decodePostedMessage(raw, atom);
}

TEST(PostedMessage, WireFormatGivesWindowMessageAndBothParameters) {
    EXPECT_EQ(decode(posted(0x400001, 0x20, 119, 0x00010002)), (PostedMessage{0x400001, 0x20, 119, 0x00010002}));
    EXPECT_EQ(decode(posted(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)),
              (PostedMessage{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(PostedMessage, TheLastTwoWordsAndTheSequenceNumberPlayNoPart) {
    auto e = posted(0x400001, 0x21, 0x8002, 0);
    e.data.data32[3] = 0xDEADBEEF;
    e.data.data32[4] = 0xFFFFFFFF;
    e.sequence = 0x1234;
    EXPECT_EQ(decode(e), (PostedMessage{0x400001, 0x21, 0x8002, 0}));
}

TEST(PostedMessage, AServerGeneratedClientMessageCountsAsWell) {
    auto e = posted(0x400001, 0x29, 0, 0);
    e.response_type = XCB_CLIENT_MESSAGE;
    EXPECT_EQ(decode(e), (PostedMessage{0x400001, 0x29, 0, 0}));
}

// Written messages, as plain 32-bit words in the server's byte order, and read back whole.
class WrittenMessage : public testing::TestWithParam<PostedMessage> {};

TEST_P(WrittenMessage, HasTheWireLayoutAndReadsBackTheSame) {
    const PostedMessage& m = GetParam();
    const xcb_client_message_event_t e = encodePostedMessage(m, kPostMsg);
    uint8_t bytes[32];
    std::memcpy(bytes, &e, sizeof bytes);
    uint32_t words[8];
    std::memcpy(words, bytes, sizeof words);
    EXPECT_EQ(bytes[0], XCB_CLIENT_MESSAGE);
    EXPECT_EQ(bytes[1], 32);  // format
    EXPECT_EQ((std::vector<uint32_t>(words + 1, words + 8)),
              (std::vector<uint32_t>{m.window, kPostMsg, m.msg, m.mp1, m.mp2, 0, 0}));
    EXPECT_EQ(decode(e), m);
    // As the receiver gets it: the server marks a sent event and numbers it.
    auto delivered = e;
    delivered.response_type |= kSentByAClient;
    delivered.sequence = 0xBEEF;
    EXPECT_EQ(decode(delivered), m);
    EXPECT_EQ(decode(e, kPostMsg + 1), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenMessage,
                         testing::Values(PostedMessage{0x400001, 0x20, 119, 0x00010002},
                                         PostedMessage{0x400001, 0x21, 0x8002, 0},
                                         PostedMessage{0, 0, 0, 0},
                                         PostedMessage{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                                         PostedMessage{0x1, 0x80000000, 0x7FFFFFFF, 0x80000001}));

struct NotAPost {
    const char* name;
    void (*spoil)(xcb_client_message_event_t&);
    xcb_atom_t atom = kPostMsg;
};

class NotPosted : public testing::TestWithParam<NotAPost> {};

TEST_P(NotPosted, CarriesNoMessage) {
    auto e = posted(0x400001, 0x20, 119, 0x00010002);
    GetParam().spoil(e);
    EXPECT_EQ(decode(e, GetParam().atom), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotPosted,
    testing::Values(NotAPost{"other_type", [](auto& e) { e.type = kPostMsg + 1; }},
                    NotAPost{"format_8", [](auto& e) { e.format = 8; }},
                    NotAPost{"format_16", [](auto& e) { e.format = 16; }},
                    NotAPost{"format_0", [](auto& e) { e.format = 0; }},
                    NotAPost{"property_notify", [](auto& e) { e.response_type = XCB_PROPERTY_NOTIFY; }},
                    NotAPost{"error", [](auto& e) { e.response_type = 0; }},
                    NotAPost{"type_with_the_sent_bit_only", [](auto& e) { e.response_type = kSentByAClient; }},
                    // An atom that could not be interned matches no event, not even one of type None.
                    NotAPost{"atom_not_interned", [](auto& e) { e.type = XCB_ATOM_NONE; }, XCB_ATOM_NONE}),
    [](const testing::TestParamInfo<NotAPost>& param) { return std::string(param.param.name); });

// A round trip asked of the program: answered with the same five words, sent to the window the
// first names; any other event asks nothing, and neither does one that names no window.
constexpr xcb_atom_t kSync = 0x1F1;

std::optional<xcb_client_message_event_t> answerTo(const xcb_client_message_event_t& e, xcb_atom_t atom = kSync) {
    xcb_generic_event_t raw{};
    std::memcpy(&raw, &e, sizeof e);
    return pm::x11::syncAnswerFor(raw, atom);
}

TEST(SyncQuestion, IsAnsweredToTheWindowItNamesWithItsWordsUnchanged) {
    auto question = posted(0x400001, 0x600002, 77, 0xFFFFFFFF);
    question.type = kSync;
    question.data.data32[3] = 5;
    question.sequence = 0x1234;
    const auto answer = answerTo(question);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response_type, XCB_CLIENT_MESSAGE);
    EXPECT_EQ(answer->format, 32);
    EXPECT_EQ(answer->window, 0x600002u);
    EXPECT_EQ(answer->type, kSync);
    EXPECT_EQ((std::vector<uint32_t>(answer->data.data32, answer->data.data32 + 5)),
              (std::vector<uint32_t>{0x600002, 77, 0xFFFFFFFF, 5, 0}));
}

TEST(SyncQuestion, OnlyAQuestionThatNamesAWindowIsAnswered) {
    auto question = posted(0x400001, 0x600002, 0, 0);
    question.type = kSync;
    auto noWindow = question;
    noWindow.data.data32[0] = XCB_WINDOW_NONE;
    auto format8 = question;
    format8.format = 8;
    EXPECT_FALSE(answerTo(noWindow));
    EXPECT_FALSE(answerTo(format8));
    EXPECT_FALSE(answerTo(posted(0x400001, 0x600002, 0, 0)));  // a posted message
    EXPECT_FALSE(answerTo(question, XCB_ATOM_NONE));  // the atom could not be interned
}

}  // namespace
