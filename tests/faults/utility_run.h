// utility_run.h - the utility as a real process on a test's X server, and the windows of
// "other programs" that the tests put next to it.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/xserver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace xtest {
// Messages in failure output: window, then message and parameters in hex.
void PrintTo(const PostedMessage& m, std::ostream* out);
}  // namespace xtest

namespace faults {

using namespace std::chrono_literals;

inline constexpr std::string_view kTargetTitle = "Orvalent - Fax Window";
inline constexpr std::string_view kUtilityTitle = "Orvalent Auto Receive";
inline constexpr int kRanNormally = 1;
inline constexpr int kNotReleased = 0;

// The two messages the utility posts to the fax window it found, in this order.
std::vector<xtest::PostedMessage> triggerOf(xcb_window_t target);

enum class Manager { None, Openbox };
std::string managerName(Manager manager);

// The utility, started on the server at construction (through `wrapper` when one is given,
// e.g. a memory checker, with the utility's path as its last argument).
class Utility {
public:
    explicit Utility(xtest::XServer& server, const std::vector<std::string>& wrapper = {});

    // Waits until its window and Cancel button are shown (and the manager, if any, took the
    // window). Throws std::runtime_error, with what the utility said, when they are not.
    void waitShown(std::chrono::milliseconds timeout = 30s);
    // Presses Cancel with the pointer, as the user would.
    void clickCancel();
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 30s) { return process_.waitExit(timeout); }
    bool running() { return process_.running(); }
    const std::string& said() { return process_.stderrText(); }

private:
    xtest::XServer& server_;
    xtest::ChildProcess process_;
    xcb_window_t frame_ = 0;
    xcb_window_t button_ = 0;
};

// Expects that exactly the two messages of the trigger reach `target` (none reaches another
// window of the test), and that the utility then ends normally without a word.
void expectTriggeredAlone(xtest::XServer& server, Utility& utility, xcb_window_t target);

// A property as it is stored on a window: any name, type and format, any bytes.
struct RawProperty {
    std::string name;
    std::string type;
    uint8_t format = 8;
    std::string bytes;  // a multiple of format / 8 bytes
};

// Top-level windows of another program (the test), made without a round trip each: atoms are
// interned once, and requests only queued until flush(). They go with the server.
class WindowMaker {
public:
    explicit WindowMaker(xtest::XServer& server) : server_(server) {}

    // A mapped window titled as most programs title theirs: _NET_WM_NAME (UTF-8) and WM_NAME.
    xcb_window_t titled(std::string_view title);
    // A mapped window with exactly these properties.
    xcb_window_t withProperties(const std::vector<RawProperty>& properties);
    void destroy(xcb_window_t window);
    // Sends what is queued, without waiting for the server.
    void flush();

private:
    xtest::XServer& server_;
    int made_ = 0;
};

}  // namespace faults
