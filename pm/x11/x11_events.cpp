// x11_events.cpp - waiting for the X server and handing its events to the core.
#include "pm/x11/x11_driver.h"

#include "pm/x11/a11y/bridge.h"
#include "pm/x11/diagnostics.h"
#include "pm/x11/event_inbox.h"
#include "pm/x11/posted_message.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

namespace pm::x11 {

uint64_t X11Driver::now() { return monotonicMs(); }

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
    // The sink may call back into the driver, which may take more events: one at a time.
    while (EventPtr event = inbox_.next()) deliver(*event, sink);
    // However many said so, the desktop's settings are read once for all the events at hand.
    if (settingsChanged_ && usable()) followDesktopSettings(sink);
    return usable();
}

bool X11Driver::poll(EventSink& sink) {
    if (!usable()) return false;
    // A frame made but not shown holds nothing back; one shown holds its map until the wait.
    const auto held = [](const auto& w) { return w.second.record && w.second.record->mapPending; };
    if (quiet_ && std::ranges::none_of(windows_, held)) {
        quiet_ = false;
        xcb_flush(connection_.get());
    }
    if (accessibility_) accessibility_->process(sink);
    takeDesktopLook();
    return deliverAll(sink);
}

bool X11Driver::wait(std::optional<uint64_t> deadline, EventSink& sink) {
    if (!usable()) return false;
    xcb_connection_t* c = connection_.get();
    mapHeldFrames(sink);
    if (!usable()) return false;
    quiet_ = false;
    xcb_flush(c);
    // A screen reader's press already read (while the bridge waited for an answer) is not kept
    // waiting for the display.
    const bool pressed = accessibility_ && accessibility_->process(sink);
    takeDesktopLook();  // a new palette's repaint is asked before any round trip is answered
    if (pressed) return deliverAll(sink);
    if (inbox_.ready()) return deliverAll(sink);
    // Everything that came before a round trip asked of the program has been handled: the
    // program waits with nothing left to do.
    answerSyncs();
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const uint64_t t = now();
            timeoutMs = t >= *deadline ? 0 : static_cast<int>(std::min<uint64_t>(*deadline - t, INT_MAX));
        }
        std::vector<pollfd> buses;  // a screen reader's questions wake the program too
        if (accessibility_) accessibility_->addPollFds(buses);
        if (waitReadable(c, timeoutMs, std::move(buses))) break;
    }
    if (accessibility_) accessibility_->process(sink);
    takeDesktopLook();
    return deliverAll(sink);
}

void X11Driver::answerSyncs() {
    if (syncAnswers_.empty()) return;
    xcb_connection_t* c = connection_.get();
    // To the window the question named, whoever made it; a window that is gone is an error
    // nobody waits for.
    for (const xcb_client_message_event_t& answer : syncAnswers_)
        xcb_send_event(c, 0, answer.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    syncAnswers_.clear();
    xcb_flush(c);
}

EventPtr X11Driver::waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs) {
    return inbox_.waitFor(wanted, timeoutMs);
}

void X11Driver::deliver(const xcb_generic_event_t& event, EventSink& sink) {
    // The switch list was told of the event when the inbox took it.
    if (isDesktopSettingsChange(event)) settingsChanged_ = true;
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
        if (key.codepoint || key.virtualKey) sink.key(w->frame, key.codepoint, key.virtualKey, key.modifiers, key.typed);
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
        else if (const auto answer = syncAnswerFor(event, atoms_._PM_SYNC))
            syncAnswers_.push_back(*answer);
        break;
    }
    case XCB_REPARENT_NOTIFY:
        onReparented(reinterpret_cast<const xcb_reparent_notify_event_t&>(event), sink);
        break;
    case XCB_PROPERTY_NOTIFY:
        onPropertyChanged(reinterpret_cast<const xcb_property_notify_event_t&>(event), sink);
        break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        onFocusChanged(reinterpret_cast<const xcb_focus_in_event_t&>(event),
                       (event.response_type & 0x7F) == XCB_FOCUS_IN, sink);
        break;
    case XCB_CONFIGURE_NOTIFY:
        onConfigured(reinterpret_cast<const xcb_configure_notify_event_t&>(event), sink);
        break;
    default:
        if (isMonitorChange(event)) onMonitorsChanged();
        break;
    }
}

}  // namespace pm::x11
