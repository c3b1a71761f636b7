// The utility and the fax stand-in as real processes under each desktop of the matrix, looked at
// from the X server's side as a user would see them; and Alt+c under several keyboard layouts.
#include "tests/matrix/desktop.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>
// xcb's XKB header names a structure member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <ostream>
#include <tuple>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using matrix::Desktop;
using matrix::DesktopSpec;
using xtest::ChildProcess;
using xtest::ScreenRect;
using xtest::waitUntil;
using xtest::XServer;

constexpr std::string_view kUtilityTitle = "Orvalent Auto Receive";
constexpr std::string_view kFaxTitle = "Orvalent - Fax Window";
constexpr std::string_view kTriggerLine = "command 119 source=menu pointer=yes\n";
constexpr int kRanNormally = 1;
constexpr int kFrameWidth = 240, kFrameHeight = 80, kButtonWidth = 100, kButtonHeight = 30;
// How far the button may stand from the centre: the program rounds, managers may round too.
constexpr int kCentreSlack = 2;

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::string text(const ScreenRect& r) {
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

std::vector<xcb_window_t> childrenOf(XServer& server, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), window), nullptr)};
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

xcb_window_t parentOf(XServer& server, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), window), nullptr)};
    return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

// A program's top-level window titled `title`, wherever a manager put it: under the root, or
// inside the frames a manager reparents into (not every manager lists its clients). A
// program's window carries WM_CLASS; a frame or title bar of the manager with that name does not.
std::optional<xcb_window_t> findClient(XServer& server, std::string_view title, xcb_window_t under, int depth) {
    for (xcb_window_t child : childrenOf(server, under)) {
        if (server.title(child) == title && server.property(child, "WM_CLASS")) return child;
        if (depth > 1)
            if (auto found = findClient(server, title, child, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> waitForClient(XServer& server, std::string_view title, std::chrono::milliseconds timeout) {
    std::optional<xcb_window_t> found;
    waitUntil(
        [&] {
            found = findClient(server, title, server.root(), 4);
            return found && server.viewable(*found);
        },
        timeout);
    return found && server.viewable(*found) ? found : std::nullopt;
}

// What stands on the root for `window`, as xwininfo shows it: its top-level ancestor with its
// border (`frame`). What the user sees (`rect`): where the manager publishes
// _NET_FRAME_EXTENTS, the window widened by them, which also covers decorations a compositor
// draws outside X and leaves out the invisible resize borders some frames carry around their
// visible edge; else the top-level ancestor.
struct Outer {
    ScreenRect rect;
    ScreenRect frame;
    xcb_window_t topLevel = 0;
    bool fromExtents = false;
};
Outer outerOf(XServer& server, xcb_window_t window) {
    xcb_window_t top = window;
    for (xcb_window_t parent; (parent = parentOf(server, top)) != server.root() && parent != XCB_WINDOW_NONE;)
        top = parent;
    Outer outer{server.geometry(top), server.geometry(top), top, false};
    const auto extents = server.property32(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    if (extents.size() == 4) {
        // The window itself, without its own border (none is set on it).
        outer.rect = server.geometry(window);
        outer.rect.x -= static_cast<int>(extents[0]);
        outer.rect.y -= static_cast<int>(extents[2]);
        outer.rect.width += static_cast<int>(extents[0] + extents[1]);
        outer.rect.height += static_cast<int>(extents[2] + extents[3]);
        outer.fromExtents = true;
    }
    return outer;
}

// The corner of the work area a manager leaves to programs: its _NET_WORKAREA, else the screen
// less the left and top struts of the panels on it (a manager may reserve room for its own panel
// without publishing the work area); (0, 0) when nothing is reserved.
std::pair<int, int> workAreaCorner(XServer& server) {
    const auto area = server.property32(server.root(), "_NET_WORKAREA");
    if (area.size() >= 4) return {static_cast<int>(area[0]), static_cast<int>(area[1])};
    int left = 0, top = 0;
    for (xcb_window_t child : childrenOf(server, server.root())) {
        if (!server.viewable(child)) continue;
        auto strut = server.property32(child, "_NET_WM_STRUT_PARTIAL");  // left, right, top, bottom, ...
        if (strut.size() < 4) strut = server.property32(child, "_NET_WM_STRUT");
        if (strut.size() < 4) continue;
        left = std::max(left, static_cast<int>(strut[0]));
        top = std::max(top, static_cast<int>(strut[2]));
    }
    return {left, top};
}

bool contains(const ScreenRect& outer, const ScreenRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::filesystem::path outputFolder() {
    std::filesystem::path folder = MATRIX_OUT;
    std::filesystem::create_directories(folder);
    return folder;
}

// ---------------------------------------------------------------------------------------------
// The desktops

class DesktopMatrix : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A picture or a finding of an earlier run must not stand for this one.
        std::filesystem::remove(outputFolder() / (GetParam() + ".png"));
        std::filesystem::remove(outputFolder() / (GetParam() + ".txt"));
    }
    void TearDown() override {
        std::ofstream(outputFolder() / (GetParam() + ".txt")) << findings_.str();
        std::cout << "[matrix] " << GetParam() << ": " << findings_.str() << std::endl;
    }
    void note(const std::string& what) { findings_ << what << "; "; }

    std::ostringstream findings_;
};

TEST_P(DesktopMatrix, UtilityAndFaxJob) {
    const DesktopSpec& spec = matrix::desktopNamed(GetParam());
    Desktop desktop(spec);
    XServer& server = desktop.server();
    note("display " + desktop.display());

    // 1-3: the utility's window, its button, Alt+c.
    {
        ChildProcess utility(VESK2_PATH, {}, desktop.display());
        const auto frame = waitForClient(server, kUtilityTitle, 30s);
        ASSERT_TRUE(frame) << "the utility's window did not show: " << utility.stderrText() << desktop.log();
        ASSERT_TRUE(waitUntil([&] { return !server.property32(*frame, "WM_STATE").empty(); }, 10s))
            << "the manager did not take the utility's window";

        // The frame settles where the manager and the utility agree; how long that takes varies.
        int areaX = 0, areaY = 0;
        // The size the user sees: the outer frame 240 x 80, as tall as the manager's least client
        // height needs; where the manager tells no decorations, the utility's own window.
        const auto expectedSize = [&](const Outer& o) {
            const ScreenRect own = server.geometry(*frame);
            if (!spec.tellsDecorations) return std::pair{own, ScreenRect{own.x, own.y, kFrameWidth, kFrameHeight}};
            const int height = std::max(kFrameHeight, o.rect.height - own.height + spec.minimumClientHeight);
            return std::pair{o.rect, ScreenRect{o.rect.x, o.rect.y, kFrameWidth, height}};
        };
        const auto placed = [&](const Outer& o) {
            std::tie(areaX, areaY) = workAreaCorner(server);
            const auto [seen, expected] = expectedSize(o);
            const bool sized = seen == expected;
            return spec.placement == matrix::Placement::Its_own ? sized
                                                                 : sized && o.rect.x == areaX && o.rect.y == areaY;
        };
        // Settled: placed, and the same in two looks in a row (a tiling manager may map a
        // floating window at one place and then move it to its own).
        Outer outer;
        waitUntil(
            [&] {
                const ScreenRect before = outer.rect;
                outer = outerOf(server, *frame);
                return placed(outer) && outer.rect == before;
            },
            5s);
        // The client area is the frame's one child window; the Cancel button its one child.
        std::vector<xcb_window_t> clients, buttons;
        const bool shown = waitUntil(
            [&] {
                clients = childrenOf(server, *frame);
                buttons = clients.size() == 1 ? childrenOf(server, clients.front()) : std::vector<xcb_window_t>{};
                return buttons.size() == 1 && server.viewable(buttons.front());
            },
            5s);
        ASSERT_TRUE(shown) << clients.size() << " client windows in the frame, " << buttons.size()
                           << " buttons in the client, none shown";
        // The frame and what is inside it, measured together.
        outer = outerOf(server, *frame);
        note("outer " + text(outer.rect) + (outer.fromExtents ? " (window and _NET_FRAME_EXTENTS)" : " (frame)") +
             ", X top-level " + text(outer.frame));
        const auto [seen, expected] = expectedSize(outer);
        EXPECT_EQ(seen.width, expected.width) << spec.name;
        EXPECT_EQ(seen.height, expected.height) << spec.name;
        if (spec.placement == matrix::Placement::Asked) {
            EXPECT_EQ(outer.rect.x, areaX) << spec.name << ": work area corner (" << areaX << ", " << areaY << ")";
            EXPECT_EQ(outer.rect.y, areaY) << spec.name;
        }

        const ScreenRect client = server.geometry(clients.front());
        const ScreenRect button = server.geometry(buttons.front());
        note("client " + text(client) + ", button " + text(button));
        EXPECT_EQ(button.width, kButtonWidth);
        EXPECT_EQ(button.height, kButtonHeight);
        EXPECT_TRUE(contains(client, button)) << "button " << text(button) << " outside the client " << text(client);
        EXPECT_TRUE(contains(outer.rect, client)) << "client " << text(client) << " outside the frame";
        EXPECT_TRUE(contains({0, 0, server.geometry(server.root()).width, server.geometry(server.root()).height}, button))
            << "button off the screen";
        // Centred as the program places it from the bottom-left: ((w-100)/2 - 1, (h-30)/2 - 1).
        const int left = (client.width - kButtonWidth) / 2 - 1;
        const int top = client.height - ((client.height - kButtonHeight) / 2 - 1) - kButtonHeight;
        EXPECT_NEAR(button.x - client.x, left, kCentreSlack) << "button " << text(button) << " in " << text(client);
        EXPECT_NEAR(button.y - client.y, top, kCentreSlack) << "button " << text(button) << " in " << text(client);

        // The button shows its label: more than two colours in it, the same in two looks in a
        // row (a picture taken earlier may show a button not yet painted).
        std::vector<uint32_t> label;
        const auto painted = [&](xcb_drawable_t drawable, const ScreenRect& area) {
            return waitUntil(
                [&] {
                    // A button the server cannot read (cut off by its parent) shows no label.
                    std::vector<uint32_t> now;
                    try {
                        now = server.pixels(drawable, area);
                    } catch (const std::runtime_error&) {
                        return false;
                    }
                    const bool same = now == label;
                    label = std::move(now);
                    return same && std::set<uint32_t>(label.begin(), label.end()).size() > 2;
                },
                5s);
        };
        // Under XWayland the root holds no picture of the windows: the button is read from itself.
        const bool onXvfb = spec.session == matrix::Session::Xvfb;
        EXPECT_TRUE(onXvfb ? painted(server.root(), button)
                           : painted(buttons.front(), {0, 0, button.width, button.height}))
            << "the button's label is not shown";

        // The picture, decorations included: from the screen on Xvfb, unless a compositor that
        // paints through GL leaves the screen one flat colour to readers; then, as under
        // XWayland, from the top-level window itself (a compositor that does not reparent draws
        // its decorations outside X: they are not in it).
        const auto picture = (outputFolder() / (spec.name + ".png")).string();
        const ScreenRect screen = server.geometry(server.root());
        ScreenRect shot = outer.rect;
        shot.width = std::min(shot.x + shot.width, screen.width) - std::max(shot.x, 0);
        shot.height = std::min(shot.y + shot.height, screen.height) - std::max(shot.y, 0);
        shot.x = std::max(shot.x, 0);
        shot.y = std::max(shot.y, 0);
        const auto onScreen = onXvfb ? server.pixels(shot) : std::vector<uint32_t>{};
        if (onXvfb && std::set<uint32_t>(onScreen.begin(), onScreen.end()).size() > 1) {
            server.saveScreenshot(picture, shot);
        } else {
            server.saveWindowShot(picture, outer.topLevel);
        }

        auto focusOnUtility = [&] {
            const auto focus = server.focus();
            return focus && (*focus == *frame || *focus == clients.front() || *focus == buttons.front());
        };
        if (!spec.keyboard) {
            // Without a keyboard the compositor activates no window, and its X window manager
            // takes the X input focus back from any X client that gets it otherwise: no key
            // reaches the utility, whatever it does (nor a click: it has no pointer either).
            // Shown here, so that a compositor that starts giving the focus is noticed; Alt+c
            // is checked where the same compositor has a keyboard.
            xcb_set_input_focus(server.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, *frame, XCB_CURRENT_TIME);
            server.sync();
            EXPECT_TRUE(waitUntil([&] { return !focusOnUtility(); }, 3s))
                << "the compositor let the utility keep the focus: check Alt+c here";
            note("no keyboard: the focus the test gave was taken back (now " +
                 std::to_string(server.focus().value_or(0)) + "), Alt+c cannot reach the utility");
        } else {
            const bool focused = waitUntil(focusOnUtility, 3s);
            note(focused ? "focus on the utility" : "focus NOT on the utility");
            server.key('c', xtest::kAltKey);
            const auto status = utility.waitExit(5s);
            note("Alt+c: " + (status ? "exit " + std::to_string(*status) : std::string("no exit")));
            EXPECT_EQ(status, kRanNormally) << "Alt+c did not end the utility (focus "
                                            << (focused ? "on it" : "elsewhere") << "): " << utility.stderrText();
        }
    }

    // 4: the whole job, the fax stand-in first.
    {
        ChildProcess fax(FAX_PATH, {}, desktop.display());
        const auto faxWindow = waitForClient(server, kFaxTitle, 30s);
        ASSERT_TRUE(faxWindow) << "the fax window did not show: " << fax.stderrText();
        ASSERT_TRUE(waitUntil([&] { return !server.property32(*faxWindow, "WM_STATE").empty(); }, 10s));
        const auto started = std::chrono::steady_clock::now();
        ChildProcess utility(VESK2_PATH, {}, desktop.display());
        const bool triggered =
            waitUntil([&] { return fax.stdoutText().find(kTriggerLine) != std::string::npos; }, 10s);
        const auto latency =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        note(triggered ? "trigger after " + std::to_string(latency.count()) + " ms from the utility's start"
                       : std::string("NO trigger"));
        EXPECT_TRUE(triggered) << "fax said: " << fax.stdoutText();
        const auto status = utility.waitExit(10s);
        EXPECT_EQ(status, kRanNormally) << utility.stderrText();
        note("job exit " + (status ? std::to_string(*status) : std::string("none")));
        const bool iconic = waitUntil([&] { return server.iconic(*faxWindow); }, spec.iconifies ? 5s : 1s);
        note(iconic ? "fax iconic" : "fax NOT iconic");
        if (spec.iconifies) {
            EXPECT_TRUE(iconic) << "the fax window was not minimised";
        }
        EXPECT_TRUE(fax.running());
    }
}

std::vector<std::string> desktopNames() {
    std::vector<std::string> names;
    for (const auto& spec : matrix::desktops()) names.push_back(spec.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMatrix, testing::ValuesIn(desktopNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// ---------------------------------------------------------------------------------------------
// Keyboard layouts under openbox

struct LayoutCase {
    std::string name;    // the test's name
    std::string layout;  // as setxkbmap takes it
    uint8_t group;       // the group locked after the layout is set
    bool shift;          // Alt+Shift+c rather than Alt+c
    uint32_t keysym;     // what the key gives, unshifted, in that group: proof the layout is in force
};

constexpr uint32_t kLatinC = 'c', kCyrillicEs = 0x6d3;

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// The physical key that is C on a US keyboard (and marked C on de and fr too), in the evdev
// keycodes Xvfb uses.
constexpr uint8_t kKeyC = 54;

class LayoutMatrix : public testing::TestWithParam<LayoutCase> {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<Desktop>(matrix::desktopNamed("openbox")); }
    static void TearDownTestSuite() { desktop_.reset(); }

    static void setLayout(const LayoutCase& c) {
        XServer& server = desktop_->server();
        ChildProcess setxkbmap("setxkbmap", {"-layout", c.layout}, desktop_->display());
        ASSERT_EQ(setxkbmap.waitExit(10s), 0) << setxkbmap.stderrText();
        xcb_connection_t* conn = server.connection();
        Reply<xcb_xkb_use_extension_reply_t> xkb{xcb_xkb_use_extension_reply(
            conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)};
        ASSERT_TRUE(xkb && xkb->supported);
        xcb_xkb_latch_lock_state(conn, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<xcb_xkb_group_t>(c.group), 0, 0,
                                 0);
        Reply<xcb_xkb_get_state_reply_t> state{
            xcb_xkb_get_state_reply(conn, xcb_xkb_get_state(conn, XCB_XKB_ID_USE_CORE_KBD), nullptr)};
        ASSERT_TRUE(state);
        ASSERT_EQ(state->lockedGroup, c.group) << "the group did not lock";
        // The core keyboard mapping holds two columns a group: unshifted, shifted.
        Reply<xcb_get_keyboard_mapping_reply_t> map{
            xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, kKeyC, 1), nullptr)};
        ASSERT_TRUE(map);
        const int column = 2 * c.group;
        ASSERT_GT(map->keysyms_per_keycode, column);
        EXPECT_EQ(xcb_get_keyboard_mapping_keysyms(map.get())[column], c.keysym) << "the key under " << c.layout;
    }

    static std::unique_ptr<Desktop> desktop_;
};
std::unique_ptr<Desktop> LayoutMatrix::desktop_;

TEST_P(LayoutMatrix, AltCEndsTheUtility) {
    const LayoutCase& c = GetParam();
    setLayout(c);
    if (HasFatalFailure()) return;
    XServer& server = desktop_->server();
    ChildProcess utility(VESK2_PATH, {}, desktop_->display());
    const auto frame = waitForClient(server, kUtilityTitle, 30s);
    ASSERT_TRUE(frame) << utility.stderrText();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto focus = server.focus();
            return focus && (*focus == *frame || parentOf(server, *focus) == *frame);
        },
        5s))
        << "the utility has no focus";
    server.keyCode(kKeyC, c.shift ? xtest::kAltKey | xtest::kShiftKey : unsigned{xtest::kAltKey});
    EXPECT_EQ(utility.waitExit(5s), kRanNormally) << c.layout << " group " << int(c.group) << ": "
                                                  << utility.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Openbox, LayoutMatrix,
                         testing::Values(LayoutCase{"us", "us", 0, false, kLatinC},
                                         LayoutCase{"us_shift", "us", 0, true, kLatinC},
                                         LayoutCase{"de", "de", 0, false, kLatinC},
                                         LayoutCase{"de_shift", "de", 0, true, kLatinC},
                                         LayoutCase{"fr", "fr", 0, false, kLatinC},
                                         LayoutCase{"fr_shift", "fr", 0, true, kLatinC},
                                         LayoutCase{"ru", "ru", 0, false, kCyrillicEs},
                                         LayoutCase{"ru_shift", "ru", 0, true, kCyrillicEs},
                                         LayoutCase{"us_ru_russian", "us,ru", 1, false, kCyrillicEs},
                                         LayoutCase{"us_ru_russian_shift", "us,ru", 1, true, kCyrillicEs}),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

}  // namespace
