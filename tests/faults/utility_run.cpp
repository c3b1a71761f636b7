// utility_run.cpp - running the utility on a test server, and making other programs' windows.
#include "tests/faults/utility_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

// Starts the utility as a child process on a test X server, follows it until its window is usable,
// and checks the messages it posts and how it ends. A test builds a Utility, calls waitShown,
// which finds the frame and the button, and only then clickCancel. For the trigger,
// expectTriggeredAlone compares what the server received with triggerOf. WindowMaker puts the
// windows to be found on the same server, through the server object's own connection.
void xtest::PrintTo(const PostedMessage& m, std::ostream* out) {
    *out << std::hex << "{window 0x" << m.window << ": msg 0x" << m.msg << ", 0x" << m.mp1 << ", 0x" << m.mp2 << "}"
         << std::dec;
}

namespace faults {
namespace {

constexpr uint32_t kCommand = 0x20, kSysCommand = 0x21;
constexpr uint32_t kAutoReceive = 119, kFromMenuWithPointer = 0x00010002, kMinimize = 0x8002;

// The children lie inside the reply, so they are copied into the vector before the reply is freed.
std::vector<xcb_window_t> childrenOf(xtest::XServer& server, xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree{
        xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), window), nullptr), &std::free};
    // No reply comes, for instance, when the window has gone meanwhile; an empty list lets a
    // polling caller simply try again.
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The program to start and its arguments: the utility itself, or the wrapper running it.
std::string programOf(const std::vector<std::string>& wrapper) { return wrapper.empty() ? VESK2_PATH : wrapper.front(); }
// A wrapper {"checker", "-q"} gives the program "checker" with the arguments "-q" and the
// utility's path.
std::vector<std::string> argumentsOf(const std::vector<std::string>& wrapper) {
    if (wrapper.empty()) return {};
    std::vector<std::string> args(wrapper.begin() + 1, wrapper.end());
    args.push_back(VESK2_PATH);
    return args;
}

}  // namespace

std::vector<xtest::PostedMessage> triggerOf(xcb_window_t target) {
    return {{target, kCommand, kAutoReceive, kFromMenuWithPointer}, {target, kSysCommand, kMinimize, 0}};
}

std::string managerName(Manager manager) { return manager == Manager::Openbox ? "WithOpenbox" : "WithoutManager"; }

Utility::Utility(xtest::XServer& server, const std::vector<std::string>& wrapper)
    : server_(server), process_(programOf(wrapper), argumentsOf(wrapper), server.display()) {}

// Each try looks everything up afresh, since the window and its button may appear at different
// moments. The timeout counts separately for showing and for the manager, so the call can last
// about twice as long.
void Utility::waitShown(std::chrono::milliseconds timeout) {
    // The frame's client window holds one child: the Cancel button.
    const bool shown = xtest::waitUntil(
        [&] {
            if (!process_.running()) return false;
            frame_ = server_.findWindow(kUtilityTitle).value_or(0);
            if (!frame_ || !server_.viewable(frame_)) return false;
            for (xcb_window_t client : childrenOf(server_, frame_)) {
                const auto buttons = childrenOf(server_, client);
                if (buttons.size() == 1 && server_.viewable(buttons.front())) {
                    button_ = buttons.front();
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (!shown) throw std::runtime_error("the utility's window did not show: " + process_.stderrText());
    if (!xtest::waitManaged(server_, {frame_}, timeout))
        throw std::runtime_error("the window manager did not take the utility's window");
}

// Needs waitShown first, which sets button_. The position is read at the click, so a frame moved
// since then is still hit; a button at x 100 and 80 wide is clicked at x 140.
void Utility::clickCancel() {
    const xtest::ScreenRect button = server_.geometry(button_);
    server_.click(button.x + button.width / 2, button.y + button.height / 2);
}

void expectTriggeredAlone(xtest::XServer& server, Utility& utility, xcb_window_t target) {
    auto posted = server.receivePosted(2, 30s);
    // Anything after the trigger would come at once: the utility posts both in one go.
    const auto more = server.receivePosted(1, 300ms);
    // Joined into one list, a missing, extra or swapped message makes the comparison fail and
    // shows all that arrived.
    posted.insert(posted.end(), more.begin(), more.end());
    EXPECT_EQ(posted, triggerOf(target));
    EXPECT_EQ(utility.waitExit(), kRanNormally);
    EXPECT_EQ(utility.said(), "");
}

xcb_window_t WindowMaker::titled(std::string_view title) {
    const std::string bytes(title);
    return withProperties({{"_NET_WM_NAME", "UTF8_STRING", 8, bytes}, {"WM_NAME", "STRING", 8, bytes}});
}

xcb_window_t WindowMaker::withProperties(const std::vector<RawProperty>& properties) {
    xcb_connection_t* c = server_.connection();
    const xcb_window_t window = xcb_generate_id(c);
    // Small windows side by side, each where the test puts it (USPosition): a manager that had
    // to find room for a thousand windows itself would take minutes.
    constexpr int kColumns = 30, kRows = 35, kSize = 8;
    // Cells are 34 by 21 pixels: window 31 goes to column 1, row 1, at (34, 21). After 30 * 35 =
    // 1050 windows the grid starts over at (0, 0).
    const auto x = static_cast<int16_t>(made_ % kColumns * 34);
    const auto y = static_cast<int16_t>(made_ / kColumns % kRows * 21);
    ++made_;
    const uint32_t background[] = {0xD0D0D0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, server_.root(), x, y, kSize, kSize, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, background);
    constexpr uint32_t kUserPosition = 1, kUserSize = 2;
    // The flags come first, then position and size; the other 13 of the 18 words stay zero.
    const uint32_t sizeHints[18] = {kUserPosition | kUserSize, uint32_t(x), uint32_t(y), kSize, kSize};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    // The length is counted in items, not bytes: 8 bytes in format 32 are 2 items. The format must
    // be 8, 16 or 32.
    for (const RawProperty& p : properties)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, server_.atom(p.name), server_.atom(p.type), p.format,
                            static_cast<uint32_t>(p.bytes.size() / (p.format / 8u)), p.bytes.data());
    // Mapped last, so that a manager already finds the title and the position hints when it takes
    // the window.
    xcb_map_window(c, window);
    return window;
}

void WindowMaker::destroy(xcb_window_t window) { xcb_destroy_window(server_.connection(), window); }

void WindowMaker::flush() { xcb_flush(server_.connection()); }

}  // namespace faults
