// frame_record.h - what the X driver keeps of one of the program's frames: where the program
// placed it, what was last asked of the server for it, the manager's answers, and its
// decorations with how they were learned. One record per frame, made with the frame.
#pragma once

#include "pm/driver.h"
#include "pm/x11/decorations.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pm::x11 {

// A frame's decorations, how they were learned, and what measuring them needs.
struct FrameDecorations {
    Extents extents;                  // what the X window is sized by
    DecorationWay way = DecorationWay::NoManager;
    int ownBorder = 0;                // the X border the manager gave the window
    bool toldEmpty = false;           // the manager told empty decorations so far
    xcb_window_t managerFrame = XCB_WINDOW_NONE;  // the frame the samples are of
    int remeasuredChanges = 0;        // changes measured as the window's geometry changed, in that frame
    std::optional<FrameSample> sample;        // the frame last measured
    std::optional<FrameSample> sampleBefore;  // the frame measured before the window's size last changed
};

struct FrameRecord {
    Rect placed;                       // where the program placed it, from the screen origin
    Rect outer;                        // where that is on the root, decorations included
    std::vector<uint32_t> icon;        // _NET_WM_ICON, kept until the frame exists
    Rect asked;                        // the X window's rectangle last asked of the server
    std::vector<Size> earlierSizes;    // sizes asked before that one, newest last (a few)
    int askedAgain = 0;                // times `asked` was asked again after a stale answer
    bool answered = false;             // the X window had the size last asked, since it was asked
    std::optional<Size> imposed;       // a size of the manager's own choosing it keeps the X window at
    HWND focusedControl = NULLHANDLE;  // the control that holds the frame's focus, as the core told
    bool active = false;               // the frame holds the desktop's keyboard focus (FocusIn/FocusOut)
    uint32_t extentsReadAt = 0;        // the request that last read _NET_FRAME_EXTENTS: a change told
                                       // before it was read is known already
    bool mapPending = false;           // shown, its X map held until the program first waits
    bool activatePending = false;      // asked to become active while its map was held
    bool mappedOnce = false;           // mapped by mapFrame() at least once

    // The decorations, for the steps that learn them. Until one of them has looked, the first
    // decorations set count as a change whatever they are.
    FrameDecorations& learning() {
        learningBegun_ = true;
        return decorations_;
    }
    const FrameDecorations& decorations() const { return decorations_; }
    bool learningBegun() const { return learningBegun_; }

    // Notes that `inner` is about to be asked of the server: a size asked before it is kept
    // among the few a late answer of the manager is recognised by.
    void asking(const Rect& inner);
    // The stale-size rule: a manager still taking the window in may apply, after the layer's
    // last request, a size it read earlier. The server showing `shown` is such a stale answer
    // when it differs from the size last asked and is one of the sizes asked before it.
    bool leftAtEarlierSize(Size shown) const;

private:
    FrameDecorations decorations_;
    bool learningBegun_ = false;
};

}  // namespace pm::x11
