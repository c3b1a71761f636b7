// event_recorder.h - an EventSink that writes down what the driver reports, for driver tests.
#pragma once

#include "pm/driver.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace xtest {

struct RecordedEvent {
    enum class Kind { Button, Motion, Key, Close, Exposed, Extents, Message, Pressed, DesktopChanged } kind;
    HWND hwnd = NULLHANDLE;
    int button = 0;
    bool down = false;
    int x = 0, y = 0;
    uint32_t codepoint = 0;
    ULONG virtualKey = 0, modifiers = 0;
    uint32_t typed = 0;
    ULONG msg = 0, mp1 = 0, mp2 = 0;
};

class EventRecorder final : public pm::EventSink {
public:
    void pointerButton(HWND hwnd, int button, bool down, int x, int y) override;
    void pointerMotion(HWND hwnd, int x, int y) override;
    void key(HWND hwnd, uint32_t codepoint, ULONG virtualKey, ULONG modifiers, uint32_t typed) override;
    void closeRequested(HWND frame) override;
    void exposed(HWND hwnd) override;
    void extentsChanged(HWND frame) override;
    void messageArrived(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) override;
    void pressed(HWND control) override;
    void desktopChanged() override;

    std::vector<RecordedEvent> events;

    std::vector<RecordedEvent> ofKind(RecordedEvent::Kind kind) const;
};

// Lets the driver deliver events until `done` holds or `timeout` passes; true if it held.
bool pumpUntil(pm::Driver& driver, EventRecorder& sink, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace xtest
