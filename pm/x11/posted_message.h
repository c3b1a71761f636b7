// posted_message.h - the wire format of a message posted between processes: written for a
// window of another program, read from an event that another program sent to one of ours.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace pm::x11 {

// A message in the wire format of the README: the target X window, the message id and the
// low 32 bits of each parameter.
struct PostedMessage {
    xcb_window_t window = 0;
    uint32_t msg = 0;
    uint32_t mp1 = 0;
    uint32_t mp2 = 0;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};

// The message an event carries: a ClientMessage of format 32 whose type is `postMsgAtom`,
// whether a client sent it or not. Anything else, and every event when the atom could not be
// interned (XCB_ATOM_NONE), carries none. Reads the event's 32 bytes on the wire only; whether
// the window is ours and the message acceptable is for the caller to decide.
std::optional<PostedMessage> decodePostedMessage(const xcb_generic_event_t& event, xcb_atom_t postMsgAtom);

// The ClientMessage that carries `message` to its window: format 32, type `postMsgAtom`, the
// message id and both parameters in the first three words, the last two words zero. It is sent
// as it is (SendEvent, no propagation, event mask 0); the server sets the sent-by-a-client bit.
xcb_client_message_event_t encodePostedMessage(const PostedMessage& message, xcb_atom_t postMsgAtom);

// The answer to a round trip another client asks of the program: an event that is a
// ClientMessage of format 32 and type `syncAtom` names in its first word the window to answer
// to. The answer is the same event sent to that window (its five words unchanged); nullopt for
// any other event, or one that names no window. Answering is all the program does for it.
std::optional<xcb_client_message_event_t> syncAnswerFor(const xcb_generic_event_t& event, xcb_atom_t syncAtom);

}  // namespace pm::x11
