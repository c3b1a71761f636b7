// decorations.h - how the layer learned a frame's decorations, and the geometry that turns
// what a window manager does into decorations.
//
// Managers show their decorations in different ways: they tell them (_NET_FRAME_EXTENTS)
// before the window is mapped, once it is mapped, or empty first and the real ones later; they
// tell nothing and draw them in a frame they reparent the window into (a frame that may hold a
// shadow in an alpha channel, or be held taller or wider than the window needs); or they only
// give the window an X border of its own. Each way is named, so that a user's PM_DEBUG line says
// which one the layer followed.
#pragma once

#include "pm/driver.h"

namespace pm::x11 {

enum class DecorationWay {
    NoManager,           // nobody redirects the root: the window is the whole frame
    ToldBeforeMapping,   // _NET_FRAME_EXTENTS answered _NET_REQUEST_FRAME_EXTENTS
    ToldAfterMapping,    // _NET_FRAME_EXTENTS set once the manager took the window in, or later
    ToldEmptyThenReal,   // set empty as the manager mapped the window, the real ones after
    MeasuredFromFrame,   // the frame the manager reparented the window into, where it hugs the window
    FrameWithAlpha,      // a frame drawn with an alpha channel: its size holds a shadow, not decorations
    OwnBorderOnly,       // no frame and nothing told: the X border the manager gave the window
};

// The words that name a way in the PM_DEBUG decorations line.
const char* nameOf(DecorationWay way);

// What the server says of a reparenting frame and of the window inside it, in root coordinates.
struct FrameSample {
    Rect frame;   // the frame's outside, its own X border included
    Rect window;  // the window's inside (its X border excluded)
    // The gaps between the two on each side: what the frame adds to the window.
    Extents gaps() const {
        return {window.x - frame.x, (frame.x + frame.cx) - (window.x + window.cx), window.y - frame.y,
                (frame.y + frame.cy) - (window.y + window.cy)};
    }
};

// Where a frame does not follow its window's size (a manager that holds every frame at least
// so tall or so wide), the space beside the window is the frame's, not decorations.
struct Slack {
    bool right = false;
    bool bottom = false;
    friend bool operator==(const Slack&, const Slack&) = default;
};

// Compares a sample of a frame with one taken before the window's size last changed: a frame
// hugs its window on an axis when its size there changed by as much as the window's. (A sample
// taken while the manager had resized the window and not yet its frame shows slack that the
// next sample, once the frame followed, no longer shows.)
Slack slackBetween(const FrameSample& before, const FrameSample& after);

// The decorations a frame shows: its gaps (never negative, never absurd), with nothing where it
// is slack.
Extents decorationsOf(const FrameSample& sample, Slack slack);

// Told decorations, with the window's own X border counted where the manager told less than it.
Extents withOwnBorder(const Extents& told, int borderWidth);

}  // namespace pm::x11
