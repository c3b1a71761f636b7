// Fuzz target: messages posted by other processes, from the raw X event to the window procedure.
//
// The input is the atom that _PM_POSTMSG was interned as (4 bytes, little-endian), then raw
// 32-byte events as they come off the wire. Each event goes through the X driver's decoder,
// which must agree with a plain reading of the wire format. Both directions of the format are
// held to it: the words of each event, taken as a message and written with the encoder, must
// read back (plainly and through the decoder) as that message, and a decoded message written
// again must give the event's bytes that carry it. What the decoder gives goes to the core
// as the driver hands it over, on the simulated desktop, whose program has a frame and a
// client window. Only messages whose parameters are plain values may be queued, each for the
// window it names, with the low 32 bits of its parameters and nothing above them, in arrival
// order; dispatched, each reaches the window's procedure as it was queued.
#include "pm/core/state.h"
#include "pm/pm.h"
#include "pm/sim/desktop.h"
#include "pm/x11/posted_message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using pm::x11::PostedMessage;

[[noreturn]] void fail() { __builtin_trap(); }

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The wire format read byte by byte: type 33 (ClientMessage, the sent-by-a-client bit
// aside), format 32 at byte 1, the window at 4, the type at 8, the three values from 12 on.
std::optional<PostedMessage> wireFormat(const uint8_t* raw, xcb_atom_t postMsg) {
    if ((raw[0] & 0x7F) != 33 || raw[1] != 32 || postMsg == XCB_ATOM_NONE || read32(raw + 8) != postMsg)
        return std::nullopt;
    return PostedMessage{read32(raw + 4), read32(raw + 12), read32(raw + 16), read32(raw + 20)};
}

// A message written with the encoder: a ClientMessage in the wire format, the two unused
// words zero, read back as the same message.
void checkWritten(const PostedMessage& message, xcb_atom_t postMsg) {
    const xcb_client_message_event_t event = pm::x11::encodePostedMessage(message, postMsg);
    uint8_t raw[32];
    std::memcpy(raw, &event, sizeof raw);
    if (read32(raw + 24) != 0 || read32(raw + 28) != 0) fail();
    const std::optional<PostedMessage> plain = wireFormat(raw, postMsg);
    if (postMsg == XCB_ATOM_NONE ? plain.has_value() : plain != message) fail();
    xcb_generic_event_t generic{};  // 36 bytes in memory, of which the event is the first 32
    std::memcpy(&generic, raw, sizeof raw);
    if (pm::x11::decodePostedMessage(generic, postMsg) != plain) fail();
}

// A decoded message written again carries what the event it came from carried: the same
// format, window, type and three words; only the sent bit, sequence and unused words differ.
void checkRewritten(const PostedMessage& message, const uint8_t* original, xcb_atom_t postMsg) {
    const xcb_client_message_event_t event = pm::x11::encodePostedMessage(message, postMsg);
    uint8_t raw[32];
    std::memcpy(raw, &event, sizeof raw);
    if ((raw[0] & 0x7F) != (original[0] & 0x7F) || raw[1] != original[1] || std::memcmp(raw + 4, original + 4, 20) != 0)
        fail();
}

// The messages another process may post: those whose parameters are never pointers.
bool plainValued(ULONG msg) {
    return msg == WM_COMMAND || msg == WM_SYSCOMMAND || msg == WM_CLOSE || msg == WM_QUIT || msg == WM_TIMER ||
           msg >= WM_USER;
}

struct Seen {
    HWND hwnd;
    ULONG msg;
    uintptr_t mp1, mp2;
    friend bool operator==(const Seen&, const Seen&) = default;
};
std::vector<Seen>* dispatched = nullptr;

// Both of the program's windows. While the queue is dispatched it records what reaches it
// and does nothing else; before that (creating the windows) it leaves everything to the default.
MRESULT EXPENTRY recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!dispatched) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (!plainValued(msg)) fail();
    dispatched->push_back({hwnd, msg, reinterpret_cast<uintptr_t>(mp1), reinterpret_cast<uintptr_t>(mp2)});
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return -1;
    const xcb_atom_t postMsg = read32(data);

    pm::sim::Desktop desktop;
    pm::useDriver(desktop.connect());
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "fuzzClient", recordingProc, 0, 0);
    ULONG flags = FCF_TITLEBAR;
    HWND client = NULLHANDLE;
    const HWND frame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "fuzzClient", "Posted to", 0, NULLHANDLE, 1, &client);
    if (frame == NULLHANDLE || client == NULLHANDLE || !WinSubclassWindow(frame, recordingProc)) fail();
    pm::core::State& core = *pm::core::state();

    std::vector<Seen> expected;
    for (size_t at = 4; at + 32 <= size; at += 32) {
        xcb_generic_event_t event{};
        std::memcpy(&event, data + at, 32);
        const auto decoded = pm::x11::decodePostedMessage(event, postMsg);
        if (decoded != wireFormat(data + at, postMsg)) fail();
        checkWritten({read32(data + at + 4), read32(data + at + 12), read32(data + at + 16), read32(data + at + 20)},
                     postMsg);
        if (decoded) checkRewritten(*decoded, data + at, postMsg);
        if (!decoded) continue;
        if (pm::acceptsForeignMessage(decoded->msg) != plainValued(decoded->msg)) fail();
        // The driver hands over messages for its own windows only; the core checks again.
        core.messageArrived(decoded->window, decoded->msg, decoded->mp1, decoded->mp2);
        if (plainValued(decoded->msg) && (decoded->window == frame || decoded->window == client) &&
            expected.size() < pm::core::kQueueLimit)
            expected.push_back({decoded->window, decoded->msg, decoded->mp1, decoded->mp2});
    }
    if (core.queue.size() != expected.size()) fail();

    std::vector<Seen> seen;
    dispatched = &seen;
    for (const Seen& want : expected) {
        QMSG qmsg{};
        const BOOL more = WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
        if ((more == FALSE) != (want.msg == WM_QUIT)) fail();
        const Seen got{qmsg.hwnd, qmsg.msg, reinterpret_cast<uintptr_t>(qmsg.mp1),
                       reinterpret_cast<uintptr_t>(qmsg.mp2)};
        if (got != want) fail();
        WinDispatchMsg(hab, &qmsg);
    }
    if (seen != expected || !core.queue.empty()) fail();
    dispatched = nullptr;

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
