// single_instance.cpp - claiming the program's selection, and a second copy's last act.
#include "pm/x11/single_instance.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/event_inbox.h"
#include "pm/x11/window_manager.h"
#include "pm/x11/xcb_ptr.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace pm::x11 {
namespace {

// A server answers in milliseconds; these only bound a server or a copy that hangs.
constexpr int kServerTimeMs = 10'000;
// How long a second copy waits for a copy that is starting to show its window.
constexpr int kFrameWaitMs = 5'000;
// _NET_ACTIVE_WINDOW's source: a request the person made (as pagers and taskbars send it).
constexpr uint32_t kSourceUser = 2;

// The first event `wanted` accepts, within `timeoutMs`; nullptr without one (or when the
// connection failed). Other events are dropped: none is selected yet but the ones asked for.
EventPtr awaitEvent(xcb_connection_t* c, const std::function<bool(const xcb_generic_event_t&)>& wanted,
                    int timeoutMs) {
    const uint64_t deadline = monotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        while (EventPtr event{xcb_poll_for_event(c)})
            if (wanted(*event)) return event;
        const uint64_t now = monotonicMs();
        if (xcb_connection_has_error(c) || now >= deadline) return nullptr;
        pollfd in{xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) return nullptr;
    }
}

// The 32-bit value of a property holding one item of `type`; nullopt when it holds no such
// thing (or the window is gone).
std::optional<uint32_t> single(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    const auto r = reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
    if (!r || r->type != type || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(r.get()), 4);
    return value;
}

}  // namespace

SingleInstance SingleInstance::ask(xcb_connection_t* c, const xcb_screen_t& screen, const std::string& module,
                                   const std::string& displayName) {
    SingleInstance self;
    self.displayName_ = displayName;
    self.selectionName_ = "_PM_ONE_COPY_" + module + "_S" + std::to_string(screenNumber(c, screen));
    // The owner first: a window never shown, that tells what it is and whose process it is. The
    // server's time, the ICCCM way: a change to a property of our own window tells it. Named by
    // the selection in WM_NAME, an atom every server has, so that the change travels with the
    // atoms below and its event comes back with their answers: one round trip for both.
    self.owner_ = xcb_generate_id(c);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};  // override-redirect, event mask
    xcb_create_window(c, XCB_COPY_FROM_PARENT, self.owner_, screen.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, self.owner_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(self.selectionName_.size()), self.selectionName_.data());
    self.asked_ = Asked{internAtom(c, self.selectionName_), internAtom(c, "_PM_ONE_COPY"), internAtom(c, "_NET_WM_PID")};
    return self;
}

void SingleInstance::giveUp(xcb_connection_t* c) {
    if (owner_ && !xcb_connection_has_error(c)) xcb_destroy_window(c, owner_);
    owner_ = XCB_WINDOW_NONE;
    runningCopy_ = XCB_WINDOW_NONE;
    looked_.reset();
}

void SingleInstance::look(xcb_connection_t* c) {
    if (!asked_) return;
    const Asked asked = *asked_;
    asked_.reset();
    selection_ = atomOf(c, asked.selection);
    marker_ = atomOf(c, asked.marker);
    pidAtom_ = atomOf(c, asked.pid);
    if (!selection_ || !marker_ || !pidAtom_) return giveUp(c);  // the connection failed: told when it is used
    const EventPtr told = awaitEvent(c, [this](const xcb_generic_event_t& e) {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p.window == owner_ && p.atom == XCB_ATOM_WM_NAME;
    }, kServerTimeMs);
    if (!told) return giveUp(c);
    time_ = reinterpret_cast<const xcb_property_notify_event_t&>(*told).time;
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner_, pidAtom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
    // The marker says "a copy, no window shown yet"; set before the selection is owned, so that
    // a copy that finds it owned finds the marker too.
    const xcb_window_t noFrame = XCB_WINDOW_NONE;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner_, marker_, XCB_ATOM_WINDOW, 32, 1, &noFrame);
    // Looked at and set under one grab: of two copies starting together, one sees the other.
    // The grab lasts until settle(), the one round trip the caller's second batch shares.
    xcb_grab_server(c);
    looked_ = xcb_get_selection_owner(c, selection_);
}

void SingleInstance::settle(xcb_connection_t* c) {
    if (!looked_) return;
    const xcb_get_selection_owner_cookie_t first = *looked_;
    looked_.reset();
    if (takeOrLearn(c, first)) return;
    // The holder ended between the look and the read of its window: the name is free now.
    xcb_grab_server(c);
    if (!takeOrLearn(c, xcb_get_selection_owner(c, selection_))) giveUp(c);
}

bool SingleInstance::takeOrLearn(xcb_connection_t* c, xcb_get_selection_owner_cookie_t lookedAt) {
    const auto before = reply<xcb_get_selection_owner_reply_t>(c, lookedAt, xcb_get_selection_owner_reply);
    if (!before) {
        giveUp(c);
        return true;
    }
    if (before->owner == XCB_WINDOW_NONE) {
        xcb_set_selection_owner(c, owner_, selection_, time_);
        // Either way this copy runs: whether it owns the name is asked later, as the frame is
        // mapped (askCheck()), and read once the map is sent (publish()). Nothing here has an
        // answer: the grab ends without a round trip of its own.
        checkToAsk_ = true;
        xcb_ungrab_server(c);
        xcb_flush(c);
        return true;
    }
    xcb_ungrab_server(c);
    const xcb_window_t holder = before->owner;
    // Watched before it is read, so that the frame it names later is not missed.
    const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, holder, XCB_CW_EVENT_MASK, &watch);
    const auto markerRead = xcb_get_property(c, 0, holder, marker_, XCB_ATOM_WINDOW, 0, 1);
    const auto pidRead = xcb_get_property(c, 0, holder, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
    const auto frame = single(c, markerRead, XCB_ATOM_WINDOW);
    runningPid_ = single(c, pidRead, XCB_ATOM_CARDINAL).value_or(0);
    if (!frame) {
        const auto stillThere = reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, holder),
                                                                         xcb_get_window_attributes_reply);
        if (!stillThere) return false;
        std::fprintf(stderr,
                     "%s: the name %s on display \"%s\" is held by window 0x%x, which is not a copy of this "
                     "program; running anyway\n",
                     program_invocation_short_name, selectionName_.c_str(), displayName_.c_str(), holder);
        runningPid_ = 0;
        giveUp(c);
        return true;
    }
    runningCopy_ = holder;
    runningFrame_ = *frame;
    if (!runningFrame_) {  // a copy starting too: its window is named once shown
        const EventPtr named = awaitEvent(c, [this](const xcb_generic_event_t& e) {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p.window == runningCopy_ && p.atom == marker_;
        }, kFrameWaitMs);
        if (named)
            runningFrame_ = single(c, xcb_get_property(c, 0, holder, marker_, XCB_ATOM_WINDOW, 0, 1), XCB_ATOM_WINDOW)
                                .value_or(XCB_WINDOW_NONE);
    }
    xcb_destroy_window(c, owner_);
    owner_ = XCB_WINDOW_NONE;
    debugLine("one copy per display: %s held by window 0x%x of process %u, whose window is 0x%x",
              selectionName_.c_str(), holder, runningPid_, runningFrame_);
    return true;
}

void SingleInstance::askCheck(xcb_connection_t* c) {
    if (!checkToAsk_) return;
    checkToAsk_ = false;
    ownerCheck_ = xcb_get_selection_owner(c, selection_);
    checkPending_ = true;
}

void SingleInstance::publish(xcb_connection_t* c, xcb_window_t frame) {
    askCheck(c);
    if (checkPending_) {
        checkPending_ = false;
        const auto after = reply<xcb_get_selection_owner_reply_t>(c, ownerCheck_, xcb_get_selection_owner_reply);
        if (!after || after->owner != owner_) {
            // Taken after a later time than ours: the name's owner changed under a clock ahead.
            debugLine("one copy per display: %s could not be owned; running as the only copy", selectionName_.c_str());
            owner_ = XCB_WINDOW_NONE;
        }
    }
    if (!owner_ || published_) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner_, marker_, XCB_ATOM_WINDOW, 32, 1, &frame);
    published_ = true;
}

void SingleInstance::bringForward(xcb_connection_t* c, const xcb_screen_t& screen, const Atoms& atoms,
                                  bool ewmhManager) const {
    const std::string process = runningPid_ ? " (process " + std::to_string(runningPid_) + ")" : "";
    const auto shown = runningFrame_ ? reply<xcb_get_window_attributes_reply_t>(
                                           c, xcb_get_window_attributes(c, runningFrame_),
                                           xcb_get_window_attributes_reply)
                                     : nullptr;
    if (!shown) {
        std::fprintf(stderr, "%s: another copy runs on display \"%s\"%s, but has no window to show; this copy ends\n",
                     program_invocation_short_name, displayName_.c_str(), process.c_str());
        debugLine("one copy per display: the running copy's window 0x%x is gone or not shown yet", runningFrame_);
        return;
    }
    if (ewmhManager) {
        sendToManager(c, screen.root, runningFrame_, atoms._NET_ACTIVE_WINDOW, {kSourceUser, time_, 0});
    } else {  // raised, and mapped again where it was iconified without a manager
        xcb_map_window(c, runningFrame_);
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, runningFrame_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    // On the server before this copy goes.
    XcbPtr<xcb_get_input_focus_reply_t>{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    std::fprintf(stderr, "%s: another copy runs on display \"%s\"%s: its window was asked to come forward; this copy ends\n",
                 program_invocation_short_name, displayName_.c_str(), process.c_str());
    debugLine("one copy per display: window 0x%x %s", runningFrame_,
              ewmhManager ? "asked to become active (_NET_ACTIVE_WINDOW)" : "raised (no EWMH manager)");
}

}  // namespace pm::x11
