// first_map_test.cpp - the utility's window appears whole: where the manager tells the frame's
// decorations before it is mapped, the frame's map is asked for only once Cancel is made inside
// it, mapped and drawn, so that the frame and its controls show in one step. The test's
// connection plays the manager, and looks inside the frame as the map request arrives: by then
// the server has carried out every request the utility sent before it; it maps the frame under
// a grab, so that what shows is what the utility sent before it asked.
#include "tests/support/utility_run.h"
#include "tests/x11/scripted_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace xtest {
namespace {

using namespace std::chrono_literals;

struct FirstMapCase {
    const char* name;
    ManagerScript manager;
};

void PrintTo(const FirstMapCase& c, std::ostream* out) { *out << c.name; }

class FirstMapTest : public ::testing::TestWithParam<FirstMapCase> {
protected:
    XServer server_{};
};

TEST_P(FirstMapTest, TheFrameIsAskedToBeMappedWithCancelInside) {
    ScriptedManager manager(server_, GetParam().manager);
    Utility utility(server_);
    utility.waitShown();

    const auto asked = manager.mapRequests();
    const auto frame = std::ranges::find(asked, utility.frame(), &HeldAtMapRequest::window);
    ASSERT_NE(frame, asked.end()) << "the frame's map never reached the manager";
    EXPECT_EQ(std::ranges::count(asked, utility.frame(), &HeldAtMapRequest::window), 1);
    // The client window and Cancel inside it, both mapped: they show with the frame, Cancel
    // drawn (its bevel and label) before the utility could have seen the frame mapped.
    EXPECT_EQ(frame->inside, 2);
    EXPECT_EQ(frame->mappedInside, 2);
    EXPECT_EQ(frame->drawnInside, 1);
}

const FirstMapCase kCases[] = {
    // Decorations told on request, as openbox, xfwm4 and mutter do, around a reparenting frame.
    {"ToldOnRequestWithFrame",
     ManagerScript{.frame = Decor{4, 4, 24, 4}, .ewmh = true, .told = {4, 4, 24, 4}, .tellAfter = 0ms}},
    // The same from a manager that draws no frame window of its own.
    {"ToldOnRequestNoFrame", ManagerScript{.ewmh = true, .told = {2, 2, 20, 2}, .tellAfter = 0ms}},
};

INSTANTIATE_TEST_SUITE_P(X11, FirstMapTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FirstMapCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace xtest
