// event_recorder.cpp - recording the driver's events and pumping its wait loop.
#include "tests/x11/event_recorder.h"

#include <algorithm>

namespace xtest {

using Kind = RecordedEvent::Kind;

namespace {
// Turns driver callbacks into RecordedEvent entries in one vector, in order of arrival, and runs
// the driver's wait loop for the tests. Each callback fills the fields its kind uses and leaves
// the rest at their defaults. pumpUntil hands the recorder to the driver's wait, so a test's
// condition can look at the events so far. Nothing here removes entries, so earlier events stay
// visible.
RecordedEvent windowEvent(Kind kind, HWND hwnd) {
    RecordedEvent e{kind};
    e.hwnd = hwnd;
    return e;
}
}  // namespace

void EventRecorder::pointerButton(HWND hwnd, int button, bool down, int x, int y) {
    RecordedEvent e{Kind::Button};
    e.hwnd = hwnd;
    e.button = button;
    e.down = down;
    e.x = x;
    e.y = y;
    events.push_back(e);
}
void EventRecorder::pointerMotion(HWND hwnd, int x, int y) {
    RecordedEvent e{Kind::Motion};
    e.hwnd = hwnd;
    e.x = x;
    e.y = y;
    events.push_back(e);
}
void EventRecorder::key(HWND hwnd, uint32_t codepoint, ULONG virtualKey, ULONG modifiers, uint32_t typed) {
    RecordedEvent e{Kind::Key};
    e.typed = typed;
    e.hwnd = hwnd;
    e.codepoint = codepoint;
    e.virtualKey = virtualKey;
    e.modifiers = modifiers;
    events.push_back(e);
}
void EventRecorder::closeRequested(HWND frame) { events.push_back(windowEvent(Kind::Close, frame)); }
void EventRecorder::exposed(HWND hwnd) { events.push_back(windowEvent(Kind::Exposed, hwnd)); }
void EventRecorder::extentsChanged(HWND frame) { events.push_back(windowEvent(Kind::Extents, frame)); }
void EventRecorder::pressed(HWND control) { events.push_back(windowEvent(Kind::Pressed, control)); }
void EventRecorder::desktopChanged() { events.push_back(windowEvent(Kind::DesktopChanged, NULLHANDLE)); }

void EventRecorder::messageArrived(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) {
    RecordedEvent e = windowEvent(Kind::Message, hwnd);
    e.msg = msg;
    e.mp1 = mp1;
    e.mp2 = mp2;
    events.push_back(e);
}

// Returns copies in arrival order; the recorded list is left as it is.
std::vector<RecordedEvent> EventRecorder::ofKind(Kind kind) const {
    std::vector<RecordedEvent> result;
    for (const auto& e : events)
        if (e.kind == kind) result.push_back(e);
    return result;
}

bool pumpUntil(pm::Driver& driver, EventRecorder& sink, const std::function<bool()>& done,
               std::chrono::milliseconds timeout) {
    const uint64_t deadline = driver.now() + static_cast<uint64_t>(timeout.count());
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!done()) {
        if (driver.now() >= deadline) return false;
        // Waits at most 50 ms at a time, or less near the deadline, because the condition may
        // depend on server state that changes without an event for the driver. If the wait fails,
        // the condition gets one last look.
        if (!driver.wait(std::min(deadline, driver.now() + 50), sink)) return done();
    }
    return true;
}

}  // namespace xtest
