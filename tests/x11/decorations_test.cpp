// decorations_test.cpp - the utility under each way a window manager shows its decorations,
// with the test's own connection playing the manager: the outer frame the user sees, Cancel
// whole and centred in the client area, and the PM_DEBUG line naming the way.
#include "tests/support/utility_run.h"
#include "tests/x11/scripted_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace xtest {
namespace {

using namespace std::chrono_literals;

struct DecorationCase {
    const char* name;
    std::optional<ManagerScript> manager;  // nullopt: none runs
    int outerWidth, outerHeight;           // what the user sees, decorations included
    int clientWidth, clientHeight;         // the X window: the client area
    const char* way;                       // as the PM_DEBUG line names it
};

void PrintTo(const DecorationCase& c, std::ostream* out) { *out << c.name; }

std::string text(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

class DecorationWayTest : public ::testing::TestWithParam<DecorationCase> {
protected:
    // The rectangle the user sees around the client area: the decorations the manager tells
    // around it where it tells them (its frame may hold invisible borders; the window's own X
    // border counts where it is wider than told), else the frame it stands in, else the window
    // with its own border.
    ScreenRect outerOf(xcb_window_t window) {
        const auto told = server_.property32(window, "_NET_FRAME_EXTENTS");
        if (told.size() == 4 && (told[0] | told[1] | told[2] | told[3]) != 0) {
            const ScreenRect client = clientOf(window);
            const int border = server_.borderWidth(window);
            const auto side = [&](size_t i) { return std::max(static_cast<int>(told[i]), border); };
            return {client.x - side(0), client.y - side(2), client.width + side(0) + side(1),
                    client.height + side(2) + side(3)};
        }
        return server_.outerGeometry(window);
    }
    // The client area on the screen: the inside of the frame's X window, within the border the
    // server gives it.
    ScreenRect clientOf(xcb_window_t window) {
        const ScreenRect r = server_.geometry(window);
        const int border = server_.borderWidth(window);
        return {r.x + border, r.y + border, r.width - 2 * border, r.height - 2 * border};
    }
    // The client window, which the layer keeps over the whole client area.
    ScreenRect clientWindowOf(xcb_window_t window) {
        const auto inside = server_.children(window);
        return inside.empty() ? ScreenRect{} : server_.geometry(inside.front());
    }

    XServer server_{};
};

TEST_P(DecorationWayTest, CancelStaysWholeAndCentredInTheClientAreaTheUserFinallySees) {
    const DecorationCase& c = GetParam();
    std::unique_ptr<ScriptedManager> manager;
    if (c.manager) manager = std::make_unique<ScriptedManager>(server_, *c.manager);
    Utility utility(server_, kWithDiagnostics);
    utility.waitShown();

    ScreenRect outer, client, button;
    const auto settled = [&] {
        outer = outerOf(utility.frame());
        client = clientOf(utility.frame());
        const bool filled = clientWindowOf(utility.frame()) == client;
        button = server_.geometry(utility.button());
        const bool inside = button.x >= client.x && button.y >= client.y &&
                            button.x + button.width <= client.x + client.width &&
                            button.y + button.height <= client.y + client.height;
        const int horizontal = (button.x - client.x) - (client.x + client.width - button.x - button.width);
        const int vertical = (button.y - client.y) - (client.y + client.height - button.y - button.height);
        return outer.width == c.outerWidth && outer.height == c.outerHeight && client.width == c.clientWidth &&
               client.height == c.clientHeight && filled && inside && std::abs(horizontal) <= 2 &&
               std::abs(vertical) <= 2;
    };
    const bool reached = waitUntil(settled, 10s);

    // What the user sees, and what the layer said of it.
    std::string lines;
    std::istringstream said(utility.said());
    for (std::string line; std::getline(said, line);)
        if (line.find("decorations of window") != std::string::npos || line.find("asked again") != std::string::npos ||
            line.find("by the manager") != std::string::npos)
            lines += "  " + line + "\n";
    std::cout << c.name << ": outer " << text(outer) << ", client " << text(client) << ", Cancel " << text(button)
              << "\n"
              << lines;

    EXPECT_TRUE(reached) << "outer " << text(outer) << " (want " << c.outerWidth << "x" << c.outerHeight
                         << "), client " << text(client) << " (want " << c.clientWidth << "x" << c.clientHeight
                         << "), Cancel " << text(button);
    EXPECT_EQ(button.width, 100);
    EXPECT_EQ(button.height, 30);
    // The last decorations line names the way the layer followed.
    const size_t last = lines.rfind("decorations of window");
    ASSERT_NE(last, std::string::npos) << utility.said();
    EXPECT_NE(lines.find(std::string("(") + c.way + ")", last), std::string::npos) << lines;

    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

const DecorationCase kCases[] = {
    {"NoManager", std::nullopt, 240, 80, 240, 80, "no manager"},
    {"BorderWithoutFrame", ManagerScript{.windowBorder = 1}, 240, 80, 238, 78, "the window's own border"},
    {"ToldBeforeMapping",
     ManagerScript{.frame = Decor{3, 3, 20, 3}, .ewmh = true, .told = {3, 3, 20, 3}, .tellAfter = 0ms}, 240, 80, 234,
     57, "told before mapping"},
    {"ToldEmptyThenReal",
     ManagerScript{.frame = Decor{3, 3, 20, 3}, .ewmh = true, .told = {3, 3, 20, 3}, .tellAfter = 700ms,
                   .tellEmptyFirst = true},
     240, 80, 234, 57, "told empty then real"},
    {"MeasuredFromFrame", ManagerScript{.frame = Decor{4, 4, 4, 4}}, 240, 80, 232, 72,
     "measured from the reparenting frame"},
    // A silent manager whose frames carry an X border of their own (twm's 2 px): the border
    // on both sides is part of what the user sees.
    {"FrameWithItsOwnBorder", ManagerScript{.frame = Decor{0, 0, 20, 0}, .frameBorder = 2}, 240, 80, 236, 56,
     "measured from the reparenting frame"},
    // A manager that tells its decorations and gives the window an X border wider than the
    // sides it tells.
    {"ToldWithTheWindowsOwnBorder",
     ManagerScript{.windowBorder = 2, .ewmh = true, .told = {1, 1, 20, 1}, .tellAfter = 600ms}, 240, 80, 236, 58,
     "told after mapping"},
    // A frame held at least 125 px tall (windowlab's): the space below the window is not decoration.
    {"FrameHeldAtMinimumHeight", ManagerScript{.frame = Decor{2, 2, 25, 2}, .minimumFrameHeight = 125}, 240, 125,
     236, 55, "measured from the reparenting frame"},
    // Decorations drawn where no X client sees them, told 600 ms after mapping.
    {"ToldAfter600ms", ManagerScript{.ewmh = true, .told = {4, 4, 30, 4}, .tellAfter = 600ms}, 240, 80, 232, 46,
     "told after mapping"},
    // A frame with invisible borders around what it tells, told 2 s after it was asked.
    {"ToldAfter2s", ManagerScript{.frame = Decor{10, 10, 47, 10}, .ewmh = true, .told = {0, 0, 37, 0}, .tellAfter = 2s},
     240, 80, 240, 43, "told after mapping"},
    // Decorations of 51 px leave 29 for a 30 px button: the frame grows by one.
    {"Decorations51px", ManagerScript{.frame = Decor{2, 2, 49, 2}}, 240, 81, 236, 30,
     "measured from the reparenting frame"},
    // The manager, still taking the window in, gives it back the size it was mapped at.
    {"ResizedByTheManagerWhileWaiting", ManagerScript{.frame = Decor{4, 4, 4, 4}, .reapplyMappedSizeOnce = true}, 240,
     80, 232, 72, "measured from the reparenting frame"},
    // The manager keeps every window at least 41 px tall (kwin with breeze): the client area
    // is the 41 px it keeps, the outer frame 2 px taller than asked.
    {"ManagersOwnMinimumHeight",
     ManagerScript{.frame = Decor{0, 0, 41, 0}, .minimumWindowHeight = 41, .ewmh = true, .told = {0, 0, 41, 0},
                   .tellAfter = 0ms},
     240, 82, 240, 41, "told before mapping"},
    // The manager, still taking the window in, drops the size asked, and says nothing.
    {"SizeDroppedByTheManagerWhileWaiting",
     ManagerScript{.frame = Decor{4, 4, 4, 4}, .dropFirstConfigureRequest = true}, 240, 80, 232, 72,
     "measured from the reparenting frame"},
};

INSTANTIATE_TEST_SUITE_P(X11, DecorationWayTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecorationCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace xtest
