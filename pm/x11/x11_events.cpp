// x11_events.cpp - waiting for the X server and handing its events to the core.
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/posted_message.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace pm::x11 {
namespace {

// Blocks until the connection's socket is readable or `timeoutMs` passed (-1: no limit).
// False when a signal cut the wait short; callers that need the whole wait look again.
bool waitReadable(xcb_connection_t* c, int timeoutMs) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) >= 0 || errno != EINTR;
}

}  // namespace

uint64_t X11Driver::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool X11Driver::usable() {
    if (!connection_) return false;
    if (!xcb_connection_has_error(connection_.get())) return true;
    if (!lossReported_) {
        std::fprintf(stderr, "%s: lost the connection to display \"%s\"\n", program_invocation_short_name,
                     displayName_.c_str());
        lossReported_ = true;
    }
    return false;
}

bool X11Driver::deliverAll(EventSink& sink) {
    // The sink may call back into the driver, which may hold more events: take one at a time.
    while (!held_.empty()) {
        EventPtr event = std::move(held_.front());
        held_.pop_front();
        deliver(*event, sink);
    }
    while (connection_) {
        EventPtr event{xcb_poll_for_event(connection_.get())};
        if (!event) break;
        deliver(*event, sink);
    }
    return usable();
}

bool X11Driver::poll(EventSink& sink) {
    if (!usable()) return false;
    return deliverAll(sink);
}

bool X11Driver::wait(std::optional<uint64_t> deadline, EventSink& sink) {
    if (!usable()) return false;
    xcb_connection_t* c = connection_.get();
    xcb_flush(c);
    if (!held_.empty()) return deliverAll(sink);
    if (EventPtr event{xcb_poll_for_queued_event(c)}) {
        deliver(*event, sink);
        return deliverAll(sink);
    }
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const uint64_t t = now();
            timeoutMs = t >= *deadline ? 0 : static_cast<int>(std::min<uint64_t>(*deadline - t, INT_MAX));
        }
        if (waitReadable(c, timeoutMs)) break;
    }
    return deliverAll(sink);
}

EventPtr X11Driver::waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs) {
    xcb_connection_t* c = connection_.get();
    const uint64_t deadline = now() + static_cast<uint64_t>(timeoutMs);
    xcb_flush(c);
    for (;;) {
        while (EventPtr event{xcb_poll_for_event(c)}) {
            if (wanted(*event)) return event;
            held_.push_back(std::move(event));
        }
        const uint64_t t = now();
        if (xcb_connection_has_error(c) || t >= deadline) return nullptr;
        waitReadable(c, static_cast<int>(deadline - t));
    }
}

void X11Driver::deliver(const xcb_generic_event_t& event, EventSink& sink) {
    // Other programs' windows the switch list watches, and the manager's check window, tell it
    // here what changed. (An event the switch list noted already, noted again, at most has the
    // next look read that window, or ask for the manager, afresh.)
    switchEntries_.note(event, atoms_);
    switch (event.response_type & 0x7F) {  // the top bit only says the event was sent by a client
    case 0:
        // An error of a request whose result nobody waited for (a window gone, a focus that
        // could not be given). It changes nothing the program relies on.
        debugDroppedError(reinterpret_cast<const xcb_generic_error_t&>(event));
        break;
    case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (e.count == 0 && find(e.window)) sink.exposed(e.window);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        const bool down = (event.response_type & 0x7F) == XCB_BUTTON_PRESS;
        if (e.detail >= 1 && e.detail <= 3 && find(e.event)) sink.pointerButton(e.event, e.detail, down, e.event_x, e.event_y);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        if (find(e.event)) sink.pointerMotion(e.event, e.event_x, e.event_y);
        break;
    }
    case XCB_KEY_PRESS: {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const NativeWindow* w = find(e.event);
        if (!w) break;
        if (!keyboardTried_) {
            keyboard_ = Keyboard::open(connection_.get());
            keyboardTried_ = true;
        }
        if (!keyboard_) break;
        const KeyPress key = keyboard_->translate(e.detail, e.state);
        if (key.codepoint || key.virtualKey) sink.key(w->frame, key.codepoint, key.virtualKey, key.modifiers);
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        if (e.request != XCB_MAPPING_POINTER && keyboard_) keyboard_->reload();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        const NativeWindow* w = find(e.window);
        if (!w || e.format != 32) break;
        if (e.type == atoms_.WM_PROTOCOLS && e.data.data32[0] == atoms_.WM_DELETE_WINDOW &&
            w->kind == WidgetKind::Frame)
            sink.closeRequested(e.window);
        else if (const auto posted = decodePostedMessage(event, atoms_._PM_POSTMSG))
            sink.messageArrived(posted->window, posted->msg, posted->mp1, posted->mp2);
        break;
    }
    case XCB_REPARENT_NOTIFY:
        onReparented(reinterpret_cast<const xcb_reparent_notify_event_t&>(event), sink);
        break;
    case XCB_PROPERTY_NOTIFY:
        onPropertyChanged(reinterpret_cast<const xcb_property_notify_event_t&>(event), sink);
        break;
    default:
        if (isMonitorChange(event)) onMonitorsChanged();
        break;
    }
}

}  // namespace pm::x11
