// decorations_geometry_test.cpp - what a frame's geometry says of its decorations: where it
// hugs its window, where it is held at a size of its own, and the window's own border.
#include "pm/x11/decorations.h"

#include <gtest/gtest.h>


namespace xtest {
namespace {

using pm::Extents;
using pm::x11::decorationsOf;
using pm::x11::FrameSample;
using pm::x11::Slack;
using pm::x11::slackBetween;

struct SlackCase {
    const char* name;
    FrameSample before, after;
    Slack slack;
    Extents decorations;  // of `after`, with that slack
};

// A window at (2, 25) inside a frame at the origin: 2 px sides, a 25 px title.
FrameSample framed(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
    return {{0, 0, frameWidth, frameHeight}, {2, 25, windowWidth, windowHeight}};
}

class SlackTest : public ::testing::TestWithParam<SlackCase> {};

TEST_P(SlackTest, AFrameIsDecorationOnlyWhereItFollowsTheWindow) {
    const SlackCase& c = GetParam();
    const Slack slack = slackBetween(c.before, c.after);
    EXPECT_EQ(slack, c.slack);
    EXPECT_EQ(decorationsOf(c.after, slack), c.decorations);
}

const SlackCase kSlackCases[] = {
    // The frame shrank with the window: a 2 px border below is decoration.
    {"Hugging", framed(244, 107, 240, 80), framed(240, 62, 236, 35), {}, {2, 2, 25, 2}},
    // Held at 125 px whatever the window (windowlab): the space below is the frame's own.
    {"HeldAtAMinimumHeight", framed(244, 125, 240, 80), framed(240, 125, 236, 35), {false, true}, {2, 2, 25, 0}},
    // Followed only part of the way down to its minimum: held all the same.
    {"FollowedPartOfTheWay", framed(244, 107, 240, 80), framed(240, 90, 236, 35), {false, true}, {2, 2, 25, 0}},
    // Held at a minimum width as well.
    {"HeldAtAMinimumWidth", framed(300, 107, 240, 80), framed(300, 62, 200, 35), {true, false}, {2, 0, 25, 2}},
    // The window's size did not change: nothing to tell from the frame.
    {"WindowUnchanged", framed(244, 107, 240, 80), framed(244, 107, 240, 80), {}, {2, 2, 25, 2}},
    // The window moved inside its frame (a frame rebuilt meanwhile): nothing to tell either.
    {"FrameRebuilt", framed(244, 125, 240, 80), {{0, 0, 240, 125}, {2, 30, 236, 35}}, {}, {2, 2, 30, 60}},
};

INSTANTIATE_TEST_SUITE_P(Decorations, SlackTest, ::testing::ValuesIn(kSlackCases),
                         [](const ::testing::TestParamInfo<SlackCase>& tested) { return tested.param.name; });

TEST(DecorationsTest, GapsOutsideTheFrameOrAbsurdlyLargeAreKeptSane) {
    // A window wider than its frame (a manager caught between two requests) and a frame
    // 5000 px tall: no negative decorations, none larger than 1000.
    const FrameSample odd{{0, 0, 230, 5000}, {2, 25, 240, 80}};
    EXPECT_EQ(decorationsOf(odd, {}), (Extents{2, 0, 25, 1000}));
}

TEST(DecorationsTest, TheWindowsOwnBorderCountsWhereTheManagerToldLess) {
    EXPECT_EQ(pm::x11::withOwnBorder({}, 1), (Extents{1, 1, 1, 1}));
    EXPECT_EQ(pm::x11::withOwnBorder({4, 4, 30, 4}, 1), (Extents{4, 4, 30, 4}));
    EXPECT_EQ(pm::x11::withOwnBorder({0, 0, 30, 0}, 2), (Extents{2, 2, 30, 2}));
    EXPECT_EQ(pm::x11::withOwnBorder({3, 3, 3, 3}, 0), (Extents{3, 3, 3, 3}));
}

}  // namespace
}  // namespace xtest
