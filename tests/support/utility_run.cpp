// utility_run.cpp - running the utility on a test server, and what it posts when it finds the
// fax window.
#include "tests/support/utility_run.h"

#include "vesk2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace xtest {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCommand = 0x20, kSysCommand = 0x21;
constexpr uint32_t kAutoReceive = IDM_AUTORECEIVE, kFromMenuWithPointer = 0x00010002, kMinimize = 0x8002;

// The program to start and its arguments: the utility itself, or the wrapper running it.
std::string programOf(const std::vector<std::string>& wrapper) { return wrapper.empty() ? VESK2_PATH : wrapper.front(); }
// The wrapper's first element is the program, so the rest come first here and the utility's path
// last: kWithDiagnostics gives {"PM_DEBUG=1", VESK2_PATH}, run by /usr/bin/env.
std::vector<std::string> argumentsOf(const std::vector<std::string>& wrapper) {
    if (wrapper.empty()) return {};
    std::vector<std::string> args(wrapper.begin() + 1, wrapper.end());
    args.push_back(VESK2_PATH);
    return args;
}

}  // namespace

std::vector<PostedMessage> triggerOf(xcb_window_t target) {
    return {{target, kCommand, kAutoReceive, kFromMenuWithPointer}, {target, kSysCommand, kMinimize, 0}};
}

Utility::Utility(XServer& server, const std::vector<std::string>& wrapper)
    : server_(server), process_(programOf(wrapper), argumentsOf(wrapper), server.display()) {}

// Sets frame_ and then button_, which hasFocus, clickCancel and sync rely on, so it comes before
// them.
void Utility::waitShown(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The frame's client window holds one child: the Cancel button.
    const auto buttonShown = [&] {
        if (!process_.running()) return false;
        for (xcb_window_t client : server_.children(frame_)) {
            const auto buttons = server_.children(client);
            // A button that exists but is not yet viewable leaves the wait going.
            if (buttons.size() == 1 && server_.viewable(buttons.front())) {
                button_ = buttons.front();
                return true;
            }
        }
        return false;
    };
    // No window in time becomes 0, which is never a valid X window id.
    frame_ = waitForWindow(server_, kUtilityTitle, timeout).value_or(0);
    // Finding the frame and the button share one deadline: a frame found after 12 of 30 seconds
    // leaves 18 for the button. waitManaged below gets the full timeout afresh.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!frame_ || !waitUntil(buttonShown, left))
        throw std::runtime_error("the utility's window did not show: " + process_.stderrText());
    if (!waitManaged(server_, {frame_}, timeout))
        throw std::runtime_error("the window manager did not take the utility's window");
}

int looksIn(const std::string& said) {
    int looks = 0;
    for (size_t at = said.find("debug: switch list:"); at != std::string::npos;
         at = said.find("debug: switch list:", at + 1))
        ++looks;
    return looks;
}

bool Utility::waitLooks(int count, std::chrono::milliseconds timeout) {
    // The wait also stops when the utility ends, so the count is checked again: ending early with
    // too few looks is a failure. running() drains the pipes on exit, so the last lines are
    // counted.
    return waitUntil([&] { return looksIn(said()) >= count || !running(); }, timeout) && looksIn(said()) >= count;
}

bool Utility::hasFocus() {
    const auto focus = server_.focus();
    if (!focus) return false;
    if (*focus == frame_) return true;
    // Only direct children of the frame count; focus on the button, one level deeper, gives false.
    for (xcb_window_t client : server_.children(frame_))
        if (*focus == client) return true;
    return false;
}

void Utility::clickCancel() {
    const ScreenRect button = server_.geometry(button_);
    server_.click(button.x + button.width / 2, button.y + button.height / 2);
}

// The exit is awaited before the second drain, so that a late extra message is caught. The whole
// list is compared with triggerOf, so a missing, extra, reordered or misdirected message fails.
void expectTriggered(XServer& server, Utility& utility, xcb_window_t target) {
    auto posted = server.receivePosted(2, 30s);
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
    // It has ended: anything else it posted is in hand after one round trip.
    const auto more = server.drainPosted();
    posted.insert(posted.end(), more.begin(), more.end());
    EXPECT_EQ(posted, triggerOf(target));
}

}  // namespace xtest
