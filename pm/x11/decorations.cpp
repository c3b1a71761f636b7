// decorations.cpp - naming the ways decorations are learned, and measuring them from a frame.
#include "pm/x11/decorations.h"

#include <algorithm>

namespace pm::x11 {
namespace {

// A sane manager's decorations are a few dozen pixels; a hostile or broken one must not make
// the window vanish.
constexpr int kLargestDecoration = 1000;

int sane(int v) { return std::clamp(v, 0, kLargestDecoration); }

// Whether a frame held its size on one axis while the window's changed: its far gap then
// took up the whole change.
bool heldOnAxis(int windowBefore, int windowAfter, int frameBefore, int frameAfter) {
    return windowBefore != windowAfter && frameBefore - frameAfter != windowBefore - windowAfter;
}

}  // namespace

const char* nameOf(DecorationWay way) {
    switch (way) {
    case DecorationWay::NoManager:
        return "no manager";
    case DecorationWay::ToldBeforeMapping:
        return "told before mapping";
    case DecorationWay::ToldAfterMapping:
        return "told after mapping";
    case DecorationWay::ToldEmptyThenReal:
        return "told empty then real";
    case DecorationWay::MeasuredFromFrame:
        return "measured from the reparenting frame";
    case DecorationWay::FrameWithAlpha:
        return "frame with alpha channel";
    case DecorationWay::OwnBorderOnly:
        return "the window's own border";
    }
    return "unknown";
}

Slack slackBetween(const FrameSample& before, const FrameSample& after) {
    // The window's corner within its frame is where the title and the left border end: only
    // when it stays put is the far side's change to be read (a frame rebuilt in between tells
    // nothing of its slack).
    const Extents b = before.gaps(), a = after.gaps();
    if (b.left != a.left || b.top != a.top) return {};
    return {heldOnAxis(before.window.cx, after.window.cx, before.frame.cx, after.frame.cx),
            heldOnAxis(before.window.cy, after.window.cy, before.frame.cy, after.frame.cy)};
}

Extents decorationsOf(const FrameSample& sample, Slack slack) {
    const Extents g = sample.gaps();
    return {sane(g.left), slack.right ? 0 : sane(g.right), sane(g.top), slack.bottom ? 0 : sane(g.bottom)};
}

Extents withOwnBorder(const Extents& told, int borderWidth) {
    const int b = sane(borderWidth);
    return {std::max(told.left, b), std::max(told.right, b), std::max(told.top, b), std::max(told.bottom, b)};
}

}  // namespace pm::x11
