// driver.h - what a display must do for the window layer's core.
//
// The core (queue, timers, windows, frame, controls, switch list) knows nothing
// of any display system. It asks a Driver to create native windows, paint
// them, place them, list other programs' windows and carry messages to them;
// the driver reports input and other events back through an EventSink.
//
// Coordinates here are native: origin at the top-left, y growing downwards,
// relative to the parent's native window (or the screen for frames). The core
// converts from the platform's bottom-left origin in one place.
#pragma once

#include "pm/pm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct Size {
    int cx = 0;
    int cy = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Decorations a window manager (or the simulated desktop) puts around a frame.
struct Extents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const Extents&, const Extents&) = default;
};

enum class WidgetKind { Frame, Client, PushButton, StaticText };

struct WindowSpec {
    HWND parent = NULLHANDLE;  // NULLHANDLE for a frame (a top-level window)
    WidgetKind kind = WidgetKind::Client;
    ULONG id = 0;              // the window ID
    ULONG frameFlags = 0;      // FCF_* for frames
    std::string text;          // title of a frame, label of a control
    Rect rect;                 // native rectangle; for frames the outer rectangle
    bool visible = false;
};

// What a window shows, for painting. The core decides the look; the driver draws it.
struct Look {
    WidgetKind kind = WidgetKind::Client;
    std::string text;      // may hold '~' before the mnemonic letter
    bool enabled = true;
    bool pressed = false;  // push button held down by the pointer
    bool isDefault = false;
    bool focused = false;  // holds the keyboard focus: drawn with a focus indicator
    ULONG style = 0;
};

// One entry of the system switch list, as the display reports it.
struct SwitchEntry {
    HWND hwnd = NULLHANDLE;
    std::string title;  // raw bytes, any length, not necessarily NUL-free or UTF-8
    bool hidden = false;
    PID pid = 0;
    bool titleContinues = false;  // `title` is only the start of a longer title the display holds
};

// One image of an icon, 32-bit ARGB, non-premultiplied, rows top-down.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

enum KeyModifier : ULONG { kShift = 0x1, kControl = 0x2, kAlt = 0x4 };

// An observable effect of the core that a driver may wish to record.
struct Trace {
    enum class Kind { TimerArmed, TimerStopped, TimerFailed, Posted, Dispatched };
    Kind kind;
    HWND hwnd = NULLHANDLE;
    ULONG a = 0;  // TimerArmed/Stopped: timer id; Posted/Dispatched: message
    ULONG b = 0;  // TimerArmed: period in ms; Posted: mp1 (low 32 bits)
    ULONG c = 0;  // Posted: mp2 (low 32 bits)
};

// Implemented by the core; the driver calls it while it waits or polls.
class EventSink {
public:
    virtual ~EventSink() = default;
    // A pointer button went down or up over a window; x, y native to that window.
    // With the button held, the release comes to the window that saw the press.
    virtual void pointerButton(HWND hwnd, int button, bool down, int x, int y) = 0;
    // The pointer moved while a button was held; x, y native to the window that saw the press.
    virtual void pointerMotion(HWND hwnd, int x, int y) = 0;
    // A key was pressed with the focus in the frame hwnd (or a window inside it).
    // codepoint: the character the layout produces (0 if none), a Latin letter for a key held
    // with Alt or Control on a layout of another script; typed: the character the active layout
    // itself gives that key (what a mnemonic is matched with); virtualKey: VK_* or 0.
    virtual void key(HWND hwnd, uint32_t codepoint, ULONG virtualKey, ULONG modifiers, uint32_t typed) = 0;
    // The window manager asks the frame to close (e.g. WM_DELETE_WINDOW).
    virtual void closeRequested(HWND frame) = 0;
    // Part of a window must be drawn again.
    virtual void exposed(HWND hwnd) = 0;
    // The decorations of a frame changed (a window manager arrived or left).
    virtual void extentsChanged(HWND frame) = 0;
    // Another process posted a message to one of our windows.
    virtual void messageArrived(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) = 0;
    // A control was pressed other than with the pointer (a screen reader's action): it does
    // what a click on it does.
    virtual void pressed(HWND control) = 0;
    // The desktop's density or font changed while the program runs (the person chose larger
    // text, another scale): pixelsPerUnit and controlNeeds may answer otherwise now. Every
    // window is placed and drawn again; nothing the program sees changes but sizes.
    virtual void desktopChanged() = 0;
};

class Driver {
public:
    virtual ~Driver() = default;

    // Monotonic milliseconds.
    virtual uint64_t now() = 0;
    // Deliver every event that is already there, without blocking. False when the display is gone.
    virtual bool poll(EventSink& sink) = 0;
    // Block until at least one event arrived (delivered to sink) or `deadline` (absolute, in now()
    // terms) passed; no deadline waits for an event. False when the display is gone: the driver
    // has then written one line on stderr saying so.
    virtual bool wait(std::optional<uint64_t> deadline, EventSink& sink) = 0;

    // The screen's size in pixels.
    virtual Size screenSize() = 0;
    // How many pixels one of the program's units covers on this display, at least 1: the
    // desktop's integer window scale. Rectangles, extents and pointer positions here are in
    // pixels; the core scales the program's units by this. (Text may be drawn at a finer
    // density of its own: controlNeeds tells what that asks of a control.)
    virtual int pixelsPerUnit() { return 1; }
    // The size in pixels a control needs to show its label whole, as the display draws it (the
    // label's extents at the desktop's text density, with the padding, bevel and focus
    // indicator around it); nullopt when the display asks nothing of it. The core grows a
    // control the program made smaller than that.
    virtual std::optional<Size> controlNeeds(const Look&) { return std::nullopt; }

    // A new native window; its handle is the HWND the core uses. NULLHANDLE on failure.
    virtual HWND createWindow(const WindowSpec& spec) = 0;
    virtual void destroyWindow(HWND hwnd) = 0;
    // Decorations around a frame; zero when there is no window manager.
    virtual Extents frameExtents(HWND frame) = 0;
    // The size of a frame's client area where the window manager keeps it at a size of its own
    // choosing rather than the one the decorations leave of the frame (a manager's minimum, its
    // own resize); nullopt otherwise. Told by extentsChanged when it changes.
    virtual std::optional<Size> imposedClientSize(HWND) { return std::nullopt; }
    // For a frame: the outer rectangle, decorations included, in screen coordinates.
    // For a child: its rectangle native to its parent's native window.
    virtual void setGeometry(HWND hwnd, const Rect& rect) = 0;
    virtual void show(HWND hwnd, bool visible) = 0;
    virtual void activate(HWND frame) = 0;
    virtual void minimize(HWND frame) = 0;
    virtual void setText(HWND hwnd, std::string_view text) = 0;
    // A control's label in the person's language, through the program's message catalog;
    // the label itself where the display has no catalogs (the simulated desktop).
    virtual std::string translate(std::string_view label) { return std::string(label); }
    virtual void setEnabled(HWND hwnd, bool enabled) = 0;
    virtual void setIcon(HWND frame, std::span<const IconImage> images) = 0;
    virtual void paint(HWND hwnd, const Look& look) = 0;
    // The control that holds a frame's keyboard focus is now `control` (NULLHANDLE: none can
    // hold it). The core owns the focus and tells each change once, before it next waits for
    // input; a display that speaks to a screen reader keeps it to answer and tell from.
    virtual void focusMoved(HWND frame, HWND control) {
        (void)frame;
        (void)control;
    }

    // Post a message to a window of another program. False when it could not be delivered.
    virtual bool postToForeign(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) = 0;
    // Every listed top-level window, oldest first; nullopt when the list cannot be read.
    virtual std::optional<std::vector<SwitchEntry>> switchList() = 0;

    // Release the display. False when it was not released cleanly (e.g. it was lost).
    virtual bool release() = 0;

    // True when the program runs once per display and another copy of it already ran there when
    // the display was opened (that copy has been asked to come forward). The program's queue is
    // then made with WM_QUIT in it, so that its run ends through its ordinary teardown, before
    // any timer, and none of its windows is shown.
    virtual bool anotherCopyRuns() { return false; }

    // Hooks for recording and for fault injection; the real display needs neither.
    virtual void trace(const Trace&) {}
    virtual bool allowTimer() { return true; }
};

// Installs the driver the next WinInitialize uses (tests install a simulated desktop).
void useDriver(std::unique_ptr<Driver> driver);

// The display a program gets when no driver was installed: provided by the linked display
// back end. Returns nullptr after writing on stderr why no display could be opened.
std::unique_ptr<Driver> openDefaultDriver();

// Whether a message id may arrive from another process: only ids whose parameters are plain
// values, never pointers.
bool acceptsForeignMessage(ULONG msg);

}  // namespace pm
