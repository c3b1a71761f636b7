// state.h - the layer's one per-process state: the display, the queue, the
// windows, their classes and the timers.
#pragma once

#include "pm/driver.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pm::core {

struct WindowClass {
    PFNWP proc = nullptr;
    ULONG style = 0;
    WidgetKind kind = WidgetKind::Client;
};

struct Window {
    HWND hwnd = NULLHANDLE;
    HWND parent = NULLHANDLE;  // NULLHANDLE for a frame on the desktop
    HWND owner = NULLHANDLE;
    std::vector<HWND> children;  // in creation order
    ULONG id = 0;
    ULONG style = 0;
    WidgetKind kind = WidgetKind::Client;
    PFNWP proc = nullptr;
    std::string text;
    // Position relative to the parent, platform style: origin at the parent's bottom-left.
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    bool visible = false;
    bool enabled = true;
    bool needsPaint = false;
    Rect native;  // the rectangle the display was last given for it, in pixels
    // Frame windows
    ULONG frameFlags = 0;
    HWND client = NULLHANDLE;
    std::vector<ACCEL> accelerators;
    HWND focus = NULLHANDLE;  // the control Tab last gave the keyboard focus (see focusOf)
    HWND toldFocus = NULLHANDLE;  // the control the display was last told holds it (see tellFocus)
    // (The decorations around a frame are the display's to know: Driver::frameExtents.)
    // How much the layer grew the window beyond the size the program gave it: a frame so that
    // its client window holds its controls (see fitClientToControls), a control so that it holds
    // its label (see fitControlToLabel).
    LONG grownCx = 0;
    LONG grownCy = 0;
    // Push buttons: held by the pointer, and whether the pointer is still over it
    bool tracking = false;
    bool pointerInside = false;
};

// Marks a window for WM_PAINT.
inline void invalidate(Window& w) { w.needsPaint = true; }

struct Timer {
    HWND hwnd = NULLHANDLE;
    ULONG id = 0;
    ULONG period = 0;
    uint64_t due = 0;
};

class State final : public EventSink {
public:
    explicit State(std::unique_ptr<Driver> display);

    Driver& driver() { return *driver_; }

    HAB hab = 1;
    HMQ hmq = NULLHANDLE;
    bool displayLost = false;
    int scale = 1;  // the display's pixels per unit the windows were last placed at
    std::map<std::string, WindowClass, std::less<>> classes;
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::deque<QMSG> queue;
    std::vector<Timer> timers;

    Window* find(HWND hwnd);
    // Queues a message for one of our windows (or for the thread, with NULLHANDLE).
    bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

    // EventSink: what the display reports.
    void pointerButton(HWND hwnd, int button, bool down, int x, int y) override;
    void pointerMotion(HWND hwnd, int x, int y) override;
    void key(HWND hwnd, uint32_t codepoint, ULONG virtualKey, ULONG modifiers, uint32_t typed) override;
    void closeRequested(HWND frame) override;
    void exposed(HWND hwnd) override;
    void extentsChanged(HWND frame) override;
    void messageArrived(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) override;
    void pressed(HWND control) override;
    void desktopChanged() override;

private:
    std::unique_ptr<Driver> driver_;
};

// The state between WinInitialize and WinTerminate; nullptr outside.
State* state();
// Creates the state on WinInitialize and drops it on WinTerminate.
State* startState(std::unique_ptr<Driver> display);
void endState();
// The driver installed by useDriver, taken once.
std::unique_ptr<Driver> takeInstalledDriver();

// Writes one line "pm: <what>" on stderr: the layer's way of saying why a call failed.
void reportError(const std::string& what);

// The most messages a queue holds; posting to a full queue fails.
inline constexpr std::size_t kQueueLimit = 4096;

}  // namespace pm::core
