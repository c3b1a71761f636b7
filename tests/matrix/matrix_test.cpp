// The utility and the fax stand-in as real processes under each desktop of the matrix, looked at
// from the X server's side as a user would see them; and Alt+c under several keyboard layouts.
#include "tests/support/fax_output.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/desktop.h"
#include "tools/xdesktop/xserver.h"

#include <cairo.h>
#include <gtest/gtest.h>
// xcb's XKB header names a structure member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using xtest::ChildProcess;
using xtest::Desktop;
using xtest::DesktopSpec;
using xtest::ScreenRect;
using xtest::waitUntil;
using xtest::XServer;

constexpr std::string_view kUtilityTitle = "Orvalent Auto Receive";
constexpr std::string_view kFaxTitle = "Orvalent - Fax Window";
constexpr std::string_view kTriggerLine = "command 119 source=menu pointer=yes\n";
constexpr std::string_view kTriggered = "ready\ncommand 119 source=menu pointer=yes\nminimized\n";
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

// Whether the PNG file shows `expected` (0x00RRGGBB, row by row) in `area`.
bool pictureShows(const std::filesystem::path& file, const ScreenRect& area, const std::vector<uint32_t>& expected) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> png{
        cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy};
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return false;
    const int width = cairo_image_surface_get_width(png.get()), height = cairo_image_surface_get_height(png.get());
    if (area.x < 0 || area.y < 0 || area.x + area.width > width || area.y + area.height > height) return false;
    const auto* data = cairo_image_surface_get_data(png.get());
    const int stride = cairo_image_surface_get_stride(png.get());
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, data + (area.y + y) * stride + (area.x + x) * 4, 4);
            if ((pixel & 0xFFFFFF) != expected[static_cast<size_t>(y * area.width + x)]) return false;
        }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The desktops: each step a test of its own on a desktop of its own, so that one that fails
// hides none of the others.

class DesktopMatrix : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        step_ = test.substr(0, test.find('/'));
        for (char& c : step_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A finding of an earlier run must not stand for this one.
        std::filesystem::remove(findingsFile());
        spec_ = &xtest::desktopNamed(GetParam());
        desktop_ = std::make_unique<Desktop>(*spec_);
        note("display " + desktop_->display());
    }
    void TearDown() override {
        // What a step saw under a manager that crashed meanwhile is worth nothing.
        if (desktop_) {
            EXPECT_TRUE(desktop_->managerAlive()) << "the manager ended during the test:\n" << desktop_->log();
        }
        std::ofstream(findingsFile()) << findings_.str();
        std::cout << "[matrix] " << GetParam() << " " << step_ << ": " << findings_.str() << std::endl;
    }
    std::filesystem::path findingsFile() const { return outputFolder() / (GetParam() + "." + step_ + ".txt"); }
    void note(const std::string& what) { findings_ << what << "; "; }
    XServer& server() { return desktop_->server(); }

    // Starts nothing: waits until the utility's window shows and settles where the manager and
    // the utility agree (how long that takes varies), and finds its client window and button.
    void waitSettled(ChildProcess& utility) {
        const auto frame = waitForClient(server(), kUtilityTitle, 30s);
        ASSERT_TRUE(frame) << "the utility's window did not show: " << utility.stderrText() << desktop_->log();
        frame_ = *frame;
        ASSERT_TRUE(waitUntil([&] { return !server().property32(frame_, "WM_STATE").empty(); }, 10s))
            << "the manager did not take the utility's window";
        // Settled: placed, and the same in two looks in a row (a tiling manager may map a
        // floating window at one place and then move it to its own).
        waitUntil(
            [&] {
                const ScreenRect before = outer_.rect;
                outer_ = outerOf(server(), frame_);
                return placed(outer_) && outer_.rect == before;
            },
            5s);
        // The client area is the frame's one child window; the Cancel button its one child.
        std::vector<xcb_window_t> clients, buttons;
        const bool shown = waitUntil(
            [&] {
                clients = childrenOf(server(), frame_);
                buttons = clients.size() == 1 ? childrenOf(server(), clients.front()) : std::vector<xcb_window_t>{};
                return buttons.size() == 1 && server().viewable(buttons.front());
            },
            5s);
        ASSERT_TRUE(shown) << clients.size() << " client windows in the frame, " << buttons.size()
                           << " buttons in the client, none shown";
        client_ = clients.front();
        button_ = buttons.front();
        // The frame and what is inside it, measured together, once a move the manager makes
        // after mapping (weston places X windows late) has reached both.
        waitUntil(
            [&] {
                const ScreenRect before = outer_.rect;
                outer_ = outerOf(server(), frame_);
                return contains(outer_.rect, server().geometry(client_)) && outer_.rect == before;
            },
            5s);
    }

    // The size the user sees, and the size expected: the outer frame 240 x 80, as tall as the
    // manager's least client height needs; where the manager tells no decorations, the
    // utility's own window.
    std::pair<ScreenRect, ScreenRect> expectedSize(const Outer& o) {
        const ScreenRect own = server().geometry(frame_);
        if (!spec_->tellsDecorations) return {own, ScreenRect{own.x, own.y, kFrameWidth, kFrameHeight}};
        const int height = std::max(kFrameHeight, o.rect.height - own.height + spec_->minimumClientHeight);
        return {o.rect, ScreenRect{o.rect.x, o.rect.y, kFrameWidth, height}};
    }
    bool placed(const Outer& o) {
        std::tie(areaX_, areaY_) = workAreaCorner(server());
        const auto [seen, expected] = expectedSize(o);
        const bool sized = seen == expected;
        return spec_->placement == xtest::Placement::Its_own ? sized : sized && o.rect.x == areaX_ && o.rect.y == areaY_;
    }

    // Whether the button shows its label: more than two colours in it, the same in two looks in
    // a row (a picture taken earlier may show a button not yet painted). Read from the screen,
    // or from the button itself where the screen holds no picture of the windows.
    bool labelShown(xcb_drawable_t drawable, const ScreenRect& area) {
        std::vector<uint32_t> label;
        return waitUntil(
            [&] {
                // A button the server cannot read (cut off by its parent) shows no label.
                std::vector<uint32_t> now;
                try {
                    now = server().pixels(drawable, area);
                } catch (const std::runtime_error&) {
                    return false;
                }
                const bool same = now == label;
                label = std::move(now);
                return same && std::set<uint32_t>(label.begin(), label.end()).size() > 2;
            },
            5s);
    }

    bool focusOnUtility() {
        const auto focus = server().focus();
        return focus && (*focus == frame_ || *focus == client_ || *focus == button_);
    }

    const DesktopSpec* spec_ = nullptr;
    std::unique_ptr<Desktop> desktop_;
    std::string step_;
    std::ostringstream findings_;
    xcb_window_t frame_ = 0, client_ = 0, button_ = 0;
    Outer outer_;
    int areaX_ = 0, areaY_ = 0;
};

// The utility's window: its size and place, and its button's, as the user sees them.
TEST_P(DesktopMatrix, Geometry) {
    ChildProcess utility(VESK2_PATH, {}, desktop_->display());
    waitSettled(utility);
    if (HasFatalFailure()) return;
    note("outer " + text(outer_.rect) + (outer_.fromExtents ? " (window and _NET_FRAME_EXTENTS)" : " (frame)") +
         ", X top-level " + text(outer_.frame));
    const auto [seen, expected] = expectedSize(outer_);
    EXPECT_EQ(seen.width, expected.width) << spec_->name;
    EXPECT_EQ(seen.height, expected.height) << spec_->name;
    if (spec_->placement == xtest::Placement::Asked) {
        EXPECT_EQ(outer_.rect.x, areaX_) << spec_->name << ": work area corner (" << areaX_ << ", " << areaY_ << ")";
        EXPECT_EQ(outer_.rect.y, areaY_) << spec_->name;
    }

    const ScreenRect client = server().geometry(client_);
    const ScreenRect button = server().geometry(button_);
    note("client " + text(client) + ", button " + text(button));
    EXPECT_EQ(button.width, kButtonWidth);
    EXPECT_EQ(button.height, kButtonHeight);
    EXPECT_TRUE(contains(client, button)) << "button " << text(button) << " outside the client " << text(client);
    EXPECT_TRUE(contains(outer_.rect, client)) << "client " << text(client) << " outside the frame";
    const ScreenRect screen = server().geometry(server().root());
    EXPECT_TRUE(contains({0, 0, screen.width, screen.height}, button)) << "button off the screen";
    // Centred as the program places it from the bottom-left: ((w-100)/2 - 1, (h-30)/2 - 1).
    const int left = (client.width - kButtonWidth) / 2 - 1;
    const int top = client.height - ((client.height - kButtonHeight) / 2 - 1) - kButtonHeight;
    EXPECT_NEAR(button.x - client.x, left, kCentreSlack) << "button " << text(button) << " in " << text(client);
    EXPECT_NEAR(button.y - client.y, top, kCentreSlack) << "button " << text(button) << " in " << text(client);
    // Under XWayland the root holds no picture of the windows: the button is read from itself.
    const bool onXvfb = spec_->session == xtest::Session::Xvfb;
    EXPECT_TRUE(onXvfb ? labelShown(server().root(), button) : labelShown(button_, {0, 0, button.width, button.height}))
        << "the button's label is not shown";
}

// Alt+c ends the wait, where the desktop has a keyboard.
TEST_P(DesktopMatrix, Cancel) {
    ChildProcess utility(VESK2_PATH, {}, desktop_->display());
    waitSettled(utility);
    if (HasFatalFailure()) return;
    if (!spec_->keyboard) {
        // Without a keyboard the compositor activates no window, and its X window manager
        // takes the X input focus back from any X client that gets it otherwise: no key
        // reaches the utility, whatever it does (nor a click: it has no pointer either).
        // Shown here, so that a compositor that starts giving the focus is noticed; Alt+c
        // is checked where the same compositor has a keyboard.
        xcb_set_input_focus(server().connection(), XCB_INPUT_FOCUS_POINTER_ROOT, frame_, XCB_CURRENT_TIME);
        server().sync();
        EXPECT_TRUE(waitUntil([&] { return !focusOnUtility(); }, 3s))
            << "the compositor let the utility keep the focus: check Alt+c here";
        note("no keyboard: the focus the test gave was taken back (now " +
             std::to_string(server().focus().value_or(0)) + "), Alt+c cannot reach the utility");
        return;
    }
    const bool focused = waitUntil([&] { return focusOnUtility(); }, 3s);
    note(focused ? "focus on the utility" : "focus NOT on the utility");
    server().key('c', xtest::kAltKey);
    const auto status = utility.waitExit(5s);
    note("Alt+c: " + (status ? "exit " + std::to_string(*status) : std::string("no exit")));
    EXPECT_EQ(status, kRanNormally) << "Alt+c did not end the utility (focus " << (focused ? "on it" : "elsewhere")
                                    << "): " << utility.stderrText();
}

// The whole job: the fax stand-in first, then the utility, which triggers it and ends.
TEST_P(DesktopMatrix, Trigger) {
    ChildProcess fax(FAX_PATH, {}, desktop_->display());
    const auto faxWindow = waitForClient(server(), kFaxTitle, 30s);
    ASSERT_TRUE(faxWindow) << "the fax window did not show: " << fax.stderrText();
    ASSERT_TRUE(waitUntil([&] { return !server().property32(*faxWindow, "WM_STATE").empty(); }, 10s));
    const auto started = std::chrono::steady_clock::now();
    ChildProcess utility(VESK2_PATH, {}, desktop_->display());
    const bool triggered = waitUntil([&] { return fax.stdoutText().find(kTriggerLine) != std::string::npos; }, 10s);
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    note(triggered ? "trigger after " + std::to_string(latency.count()) + " ms from the utility's start"
                   : std::string("NO trigger"));
    const auto status = utility.waitExit(10s);
    EXPECT_EQ(status, kRanNormally) << utility.stderrText();
    note("job exit " + (status ? std::to_string(*status) : std::string("none")));
    // The utility has ended: what it posted is all before the test's marker.
    EXPECT_EQ(xtest::faxOutputSettled(server(), fax, *faxWindow).value_or("(no answer to the marker)"), kTriggered);
    const bool iconic = waitUntil([&] { return server().iconic(*faxWindow); }, spec_->iconifies ? 5s : 1s);
    note(iconic ? "fax iconic" : "fax NOT iconic");
    if (spec_->iconifies) {
        EXPECT_TRUE(iconic) << "the fax window was not minimised";
    }
    EXPECT_TRUE(fax.running());
}

// The picture of the utility's window as the user sees it, decorations included, for the
// picture of all desktops.
TEST_P(DesktopMatrix, Picture) {
    const auto picture = outputFolder() / (spec_->name + ".png");
    std::filesystem::remove(picture);
    ChildProcess utility(VESK2_PATH, {}, desktop_->display());
    waitSettled(utility);
    if (HasFatalFailure()) return;
    const ScreenRect buttonSize{0, 0, server().geometry(button_).width, server().geometry(button_).height};
    ASSERT_TRUE(labelShown(button_, buttonSize)) << "the button's label is not shown";
    const std::vector<uint32_t> ownButton = server().pixels(button_, buttonSize);
    // The picture shows what the user sees once the button in it is the button itself. A
    // compositor may still move a window its X side shows elsewhere: taken again until it does.
    std::string source = spec_->pictureSource() == xtest::PictureSource::Compositor ? "the compositor" : "the screen";
    bool showsButton = false;
    if (spec_->pictureSource() != xtest::PictureSource::Window) {
        waitUntil(
            [&] {
                outer_ = outerOf(server(), frame_);
                const ScreenRect screen = server().geometry(server().root());
                ScreenRect shot = outer_.rect;
                shot.width = std::min(shot.x + shot.width, screen.width) - std::max(shot.x, 0);
                shot.height = std::min(shot.y + shot.height, screen.height) - std::max(shot.y, 0);
                shot.x = std::max(shot.x, 0);
                shot.y = std::max(shot.y, 0);
                desktop_->savePicture(picture.string(), shot, outer_.topLevel);
                const ScreenRect button = server().geometry(button_);
                showsButton = pictureShows(picture, {button.x - shot.x, button.y - shot.y, button.width, button.height},
                                           ownButton);
                return showsButton;
            },
            10s);
    }
    if (!showsButton) {
        // A compositing manager on Xvfb may paint where X cannot read it back (the screen then
        // shows its background): the top-level window's own contents hold its frame and the
        // utility, as the manager draws both in X windows. Where no screenshot tool reaches
        // the compositor, the X window is all there is, without what the compositor draws.
        server().saveWindowShot(picture.string(), outer_.topLevel);
        source = "the top-level window";
        showsButton = true;
    }
    note("picture from " + source);
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_EQ(spec_->pictureSource() == xtest::PictureSource::Compositor, source == "the compositor")
        << "the compositor's screenshot does not show the window";
}

std::vector<std::string> desktopNames() {
    std::vector<std::string> names;
    for (const auto& spec : xtest::desktops()) names.push_back(spec.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMatrix, testing::ValuesIn(desktopNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// ---------------------------------------------------------------------------------------------
// Keyboard layouts under openbox

// A keyboard layout, and the group locked after it is set.
struct Layout {
    std::string name;    // for the test's name
    std::string layout;  // as setxkbmap takes it
    uint8_t group;
    uint32_t keysym;  // what the key gives, unshifted, in that group: proof the layout is in force
};

constexpr uint32_t kLatinC = 'c', kCyrillicEs = 0x6d3;

void PrintTo(const Layout& l, std::ostream* out) { *out << l.name; }

// The physical key that is C on a US keyboard (and marked C on de and fr too), in the evdev
// keycodes Xvfb uses.
constexpr uint8_t kKeyC = 54;

// Each layout with Alt+c and with Alt+Shift+c.
class LayoutMatrix : public testing::TestWithParam<std::tuple<Layout, bool>> {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<Desktop>(xtest::desktopNamed("openbox")); }
    static void TearDownTestSuite() { desktop_.reset(); }
    void TearDown() override {
        EXPECT_TRUE(desktop_->managerAlive()) << "the manager ended during the test:\n" << desktop_->log();
    }

    static void setLayout(const Layout& c) {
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
    const auto& [c, shift] = GetParam();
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
    server.keyCode(kKeyC, shift ? xtest::kAltKey | xtest::kShiftKey : unsigned{xtest::kAltKey});
    EXPECT_EQ(utility.waitExit(5s), kRanNormally) << c.layout << " group " << int(c.group) << ": "
                                                  << utility.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Openbox, LayoutMatrix,
                         testing::Combine(testing::Values(Layout{"us", "us", 0, kLatinC}, Layout{"de", "de", 0, kLatinC},
                                                          Layout{"fr", "fr", 0, kLatinC}, Layout{"ru", "ru", 0, kCyrillicEs},
                                                          Layout{"us_ru_russian", "us,ru", 1, kCyrillicEs}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Layout, bool>>& param) {
                             return std::get<0>(param.param).name + (std::get<1>(param.param) ? "_shift" : "");
                         });

}  // namespace
