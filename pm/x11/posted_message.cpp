// posted_message.cpp - the wire format of a posted message, written and read in one place.
#include "pm/x11/posted_message.h"

#include <cstring>

namespace pm::x11 {

static_assert(sizeof(xcb_client_message_event_t) == 32, "a ClientMessage is one 32-byte event on the wire");

std::optional<PostedMessage> decodePostedMessage(const xcb_generic_event_t& event, xcb_atom_t postMsgAtom) {
    // The top bit of the type only says that a client sent the event, as every poster does.
    if ((event.response_type & 0x7F) != XCB_CLIENT_MESSAGE || postMsgAtom == XCB_ATOM_NONE) return std::nullopt;
    xcb_client_message_event_t m;
    std::memcpy(&m, &event, sizeof m);
    if (m.format != 32 || m.type != postMsgAtom) return std::nullopt;
    return PostedMessage{m.window, m.data.data32[0], m.data.data32[1], m.data.data32[2]};
}

xcb_client_message_event_t encodePostedMessage(const PostedMessage& message, xcb_atom_t postMsgAtom) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = message.window;
    event.type = postMsgAtom;
    event.data.data32[0] = message.msg;
    event.data.data32[1] = message.mp1;
    event.data.data32[2] = message.mp2;
    return event;
}

std::optional<xcb_client_message_event_t> syncAnswerFor(const xcb_generic_event_t& event, xcb_atom_t syncAtom) {
    if ((event.response_type & 0x7F) != XCB_CLIENT_MESSAGE || syncAtom == XCB_ATOM_NONE) return std::nullopt;
    xcb_client_message_event_t m;
    std::memcpy(&m, &event, sizeof m);
    if (m.format != 32 || m.type != syncAtom || m.data.data32[0] == XCB_WINDOW_NONE) return std::nullopt;
    m.response_type = XCB_CLIENT_MESSAGE;
    m.window = m.data.data32[0];
    return m;
}

}  // namespace pm::x11
