// accessible_source.h - what the accessibility bridge asks of the display about its windows.
//
// The bridge keeps no copy of the windows: each question a screen reader asks is answered
// from the display's own record, so names, states and extents never lag behind it.
#pragma once

#include "pm/driver.h"

#include <optional>
#include <string>
#include <vector>

namespace pm::x11::a11y {

struct AccessibleWindow {
    WidgetKind kind = WidgetKind::Client;
    HWND frame = NULLHANDLE;  // the top-level window it belongs to (itself for a frame)
    std::string text;         // title of a frame, label of a control (may hold the mnemonic mark '~')
    bool enabled = true;
    bool visible = false;     // shown, and so is every window it lies in
};

class AccessibleSource {
public:
    virtual ~AccessibleSource() = default;
    // The top-level windows, oldest first.
    virtual std::vector<HWND> accessibleFrames() = 0;
    // The controls a user meets inside a frame (push buttons, static texts), oldest first.
    virtual std::vector<HWND> accessibleControls(HWND frame) = 0;
    // nullopt when the window is not (or no longer) one of ours.
    virtual std::optional<AccessibleWindow> describe(HWND hwnd) = 0;
    // Where the window is on the screen, as the X server has it now; a frame's rectangle
    // includes its decorations. nullopt when it has no X window (yet).
    virtual std::optional<Rect> screenRect(HWND hwnd) = 0;
    // The control that holds the frame's keyboard focus, as the layer's core last told the
    // display, NULLHANDLE when none does.
    virtual HWND focusedControl(HWND frame) = 0;
    // Whether the frame holds the keyboard focus of the desktop.
    virtual bool frameActive(HWND frame) = 0;
};

}  // namespace pm::x11::a11y
