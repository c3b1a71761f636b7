// event_inbox.h - the one place where this connection's events come in from the X server.
#pragma once

#include "pm/x11/xcb_ptr.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace pm::x11 {

// Every event and every error of an unchecked request that XCB hands this connection is taken
// here and nowhere else, and the switch list is told of it at that moment, exactly once,
// before anyone acts on it or reads a reply sent after it. So what the cache keeps is right
// whoever happens to read the event first: the loop delivering it, a wait for the manager, or a
// look at the switch list reading its replies. Events taken ahead of their turn are held, in
// order, until the loop delivers them.
class EventInbox {
public:
    // `note` is told of every event as it is taken.
    using Note = std::function<void(const xcb_generic_event_t&)>;
    explicit EventInbox(Note note) : note_(std::move(note)) {}

    // The connection events are taken from; nullptr once it is closed.
    void open(xcb_connection_t* c) { c_ = c; }
    void close() {
        held_.clear();
        c_ = nullptr;
    }

    // The next event in order: a held one, else one XCB read already or can read without
    // blocking; nullptr when there is none yet.
    EventPtr next();
    // Whether an event is held or read already, so that a wait for the socket would be wrong.
    bool ready();
    // Takes every event XCB has read from the socket so far (no read of its own) and holds it.
    // A look calls this after a reply: everything the server sent before that reply is then
    // known to the cache.
    void takeQueued();
    // Waits up to `timeoutMs` for an event `wanted` accepts and returns it (nullptr: none came,
    // or the connection broke); the others are held.
    EventPtr waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs);
    // Waits as waitFor() does, and leaves the event `wanted` accepts in the queue, for the loop
    // to deliver after those taken before it. False when none came.
    bool waitUntilQueued(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs);

private:
    EventPtr taken(xcb_generic_event_t* raw);

    Note note_;
    xcb_connection_t* c_ = nullptr;
    std::deque<EventPtr> held_;
};

// Blocks until the connection's socket is readable, or one of `others` is ready, or `timeoutMs`
// passed (-1: no limit). False when a signal cut the wait short; callers that need the whole
// wait look again.
bool waitReadable(xcb_connection_t* c, int timeoutMs, std::vector<pollfd> others = {});

// Milliseconds on the monotonic clock.
uint64_t monotonicMs();

}  // namespace pm::x11
