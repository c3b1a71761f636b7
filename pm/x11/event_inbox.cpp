// event_inbox.cpp - taking the server's events, noting each in the switch list once.
#include "pm/x11/event_inbox.h"

#include <time.h>

#include <cerrno>

namespace pm::x11 {

// `others` is a copy, so adding the connection's socket leaves the caller's list alone, and the
// caller doesn't see which descriptor became ready. A timeout returns true too.
bool waitReadable(xcb_connection_t* c, int timeoutMs, std::vector<pollfd> others) {
    others.push_back({xcb_get_file_descriptor(c), POLLIN, 0});
    return ::poll(others.data(), others.size(), timeoutMs) >= 0 || errno != EINTR;
}

uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Takes ownership of `raw` and notes it before the caller or `held_` gets it. Each XCB poll in
// this class must go through here, or the switch list misses that event.
EventPtr EventInbox::taken(xcb_generic_event_t* raw) {
    EventPtr event{raw};
    if (event) note_(*event);
    return event;
}

EventPtr EventInbox::next() {
    // A held event was noted when it was taken, so it goes out without passing taken() again.
    if (!held_.empty()) {
        EventPtr event = std::move(held_.front());
        held_.pop_front();
        return event;
    }
    return c_ ? taken(xcb_poll_for_event(c_)) : nullptr;
}

bool EventInbox::ready() {
    if (!held_.empty()) return true;
    if (!c_) return false;
    if (EventPtr event = taken(xcb_poll_for_queued_event(c_))) {
        held_.push_back(std::move(event));
        return true;
    }
    return false;
}

void EventInbox::takeQueued() {
    if (!c_) return;
    while (EventPtr event = taken(xcb_poll_for_queued_event(c_))) held_.push_back(std::move(event));
}

EventPtr EventInbox::waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs) {
    if (!c_) return nullptr;
    const uint64_t deadline = monotonicMs() + static_cast<uint64_t>(timeoutMs);
    // Requests still in XCB's output buffer would never be answered while this waits, so they are
    // sent first.
    xcb_flush(c_);
    for (;;) {
        // Looks only at newly taken events, not at those already in `held_`. Since this runs
        // before the deadline test, a timeout of 0 still makes one pass.
        while (EventPtr event = taken(xcb_poll_for_event(c_))) {
            if (wanted(*event)) return event;
            held_.push_back(std::move(event));
        }
        const uint64_t t = monotonicMs();
        if (xcb_connection_has_error(c_) || t >= deadline) return nullptr;
        // The result can be ignored: after a signal the loop polls again with whatever time is
        // left.
        waitReadable(c_, static_cast<int>(deadline - t));
    }
}

bool EventInbox::waitUntilQueued(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs) {
    EventPtr event = waitFor(wanted, timeoutMs);
    if (!event) return false;
    held_.push_back(std::move(event));
    return true;
}

}  // namespace pm::x11
