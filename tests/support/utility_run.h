// utility_run.h - the utility as a real process on a test's X server: its window, its Cancel
// button, and the messages it posts to the fax window it finds.
//
// utility_run.cpp starts the program that VESK2_PATH names: a test that uses it compiles it
// with that definition of its own.
#pragma once

#include "tools/xdesktop/child_process.h"
#include "tests/support/manager.h"
#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtest {

// The utility's window title, and the title of the fax window it waits for.
inline constexpr std::string_view kUtilityTitle = "Orvalent Auto Receive";
inline constexpr std::string_view kTargetTitle = "Orvalent - Fax Window";
// Exit statuses of the utility: 1 after a normal run, 0 when the display was lost, 2 without one.
inline constexpr int kRanNormally = 1, kNotReleased = 0, kNoDisplay = 2;

// A wrapper that runs the utility with the layer's diagnostics on: each look at the switch
// list is then told on stderr, so that a test can wait for looks instead of sleeping.
inline const std::vector<std::string> kWithDiagnostics{"/usr/bin/env", "PM_DEBUG=1"};
// How many looks at the switch list a utility run with diagnostics told in `said`.
int looksIn(const std::string& said);

// The two messages the utility posts to the fax window it found, in this order.
std::vector<PostedMessage> triggerOf(xcb_window_t target);

// The utility, started on the server at construction (through `wrapper` when one is given,
// e.g. a memory checker, with the utility's path as its last argument).
class Utility {
public:
    explicit Utility(XServer& server, const std::vector<std::string>& wrapper = {});

    // Waits until its window and Cancel button are shown (and the manager, if any, took the
    // window). Throws std::runtime_error, with what the utility said, when they are not.
    void waitShown(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Its top-level window and its Cancel button, once shown.
    xcb_window_t frame() const { return frame_; }
    xcb_window_t button() const { return button_; }
    // Whether the input focus is on its window or the client window inside it.
    bool hasFocus();
    // A round trip through the utility (XServer::syncWith its window): what was sent to it
    // before has been handled and drawn. False when it did not answer (it ended, or hangs).
    bool sync() { return server_.syncWith(frame_); }
    // Presses Cancel with the pointer, as the user would.
    void clickCancel();
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return process_.waitExit(timeout);
    }
    bool running() { return process_.running(); }
    pid_t pid() const { return process_.pid(); }
    // Everything it wrote on stderr so far.
    const std::string& said() { return process_.stderrText(); }
    // Waits until it has looked at the switch list `count` times in all (it must have been
    // started with kWithDiagnostics).
    bool waitLooks(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    XServer& server_;
    ChildProcess process_;
    xcb_window_t frame_ = 0;
    xcb_window_t button_ = 0;
};

// Expects that exactly the two messages of the trigger reach `target` (none reaches another
// window of the test), and that the utility then ends normally.
void expectTriggered(XServer& server, Utility& utility, xcb_window_t target);

}  // namespace xtest
