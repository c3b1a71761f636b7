// vesk2-demo - the whole job on a private desktop, step by step.
//
// Starts Xvfb with openbox on a free display, starts Orvalent Auto Receive, starts
// the stand-in fax application two seconds later, and watches: the utility's window,
// the fax window appearing, the commands the fax application receives, its window
// minimised, the utility's exit status. Saves screenshots on the way and exits 0
// only when every step happened. Every process it started is ended.
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/desktop.h"
#include "tools/xdesktop/xserver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* kUtilityTitle = "Orvalent Auto Receive";
constexpr const char* kFaxTitle = "Orvalent - Fax Window";

struct Options {
    std::string utility = "build/vesk2";
    std::string fax = "build/fax/orvalent-fax";
    std::string out = "build/demo";
};

int failures = 0;

void step(const std::string& text) { std::printf("  %s\n", text.c_str()); }
void fail(const std::string& text) {
    std::printf("  FAILED: %s\n", text.c_str());
    ++failures;
}

std::string describe(const xtest::ScreenRect& r) {
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

void screenshot(xtest::XServer& server, const std::string& path) {
    server.saveScreenshot(path);
    step("screenshot: " + path);
}

int run(const Options& options) {
    std::filesystem::create_directories(options.out);
    std::printf("Orvalent Auto Receive demo\n");
    xtest::XServer server;
    const xtest::Desktop openbox(xtest::desktopNamed("openbox"), server);
    step("private X server on " + server.display() + " with openbox");

    const auto started = std::chrono::steady_clock::now();
    xtest::ChildProcess utility(options.utility, {}, server.display());
    step("started " + options.utility);
    const auto window = xtest::waitForWindow(server, kUtilityTitle, 10s);
    if (!window) {
        fail("the utility's window did not appear");
        return 1;
    }
    step(std::string("the utility's window is up: \"") + kUtilityTitle + "\", " +
         describe(server.outerGeometry(*window)) + " with its frame");

    std::this_thread::sleep_until(started + 2s);
    if (!utility.running()) fail("the utility ended before the fax application started");
    screenshot(server, options.out + "/1-waiting.png");

    xtest::ChildProcess fax(options.fax, {}, server.display());
    step("started " + options.fax + " two seconds after the utility");
    const auto faxWindow = xtest::waitForWindow(server, kFaxTitle, 10s);
    if (!faxWindow) {
        fail("the fax window did not appear");
        return 1;
    }
    step(std::string("the fax window appeared: \"") + kFaxTitle + "\"");
    std::this_thread::sleep_for(150ms);  // let both windows paint
    // Both windows side by side, as they stand on the screen.
    const auto a = server.outerGeometry(*window), b = server.outerGeometry(*faxWindow);
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const xtest::ScreenRect both{left, top, std::max(a.x + a.width, b.x + b.width) - left,
                                 std::max(a.y + a.height, b.y + b.height) - top};
    server.saveScreenshot(options.out + "/2-both-windows.png", both);
    step("screenshot: " + options.out + "/2-both-windows.png");

    const auto status = utility.waitExit(10s);
    if (!status)
        fail("the utility did not end within 10 s of the fax window appearing");
    else if (*status != 1)
        fail("the utility ended with status " + std::to_string(*status) + ", not 1");
    else
        step("the utility ended with exit status 1");

    const bool commanded = xtest::waitUntil(
        [&] { return fax.stdoutText().find("minimized\n") != std::string::npos || !fax.running(); }, 5s);
    std::string received = fax.stdoutText();
    const bool auto_receive = received.find("command 119 source=menu pointer=yes\n") != std::string::npos;
    const bool minimized = received.find("minimized\n") != std::string::npos;
    for (std::size_t at = 0, end; (end = received.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = received.substr(at, end - at);
        if (line != "ready") step("the fax application says: " + line);
    }
    if (!commanded || !auto_receive) fail("the fax application did not receive command 119 from a menu");
    if (!minimized) fail("the fax application was not asked to minimise");

    // WM_STATE turns Iconic as the manager starts to minimise the window; openbox then
    // animates its frame and unmaps it last. The picture is taken once it is off the screen.
    const xcb_window_t faxFrame = server.outerWindow(*faxWindow);
    const bool iconic = xtest::waitUntil([&] { return server.iconic(*faxWindow); }, 3s);
    const bool gone = xtest::waitUntil([&] { return !server.viewable(faxFrame); }, 3s);
    if (iconic && gone)
        step("the fax window is minimised (WM_STATE Iconic, its frame unmapped)");
    else
        fail(iconic ? "the fax window's frame is still on the screen" : "the fax window is not minimised");
    screenshot(server, options.out + "/3-after.png");

    server.requestClose(*faxWindow);
    if (fax.waitExit(5s) != 0) fail("the fax application did not close cleanly");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--utility")) options.utility = argv[i + 1];
        else if (!std::strcmp(argv[i], "--fax")) options.fax = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) options.out = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--utility PATH] [--fax PATH] [--out DIR]\n", argv[0]);
            return 2;
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const int rc = run(options);
        std::printf(rc == 0 ? "Demo complete: every step happened.\n" : "Demo failed: %d step(s) did not happen.\n",
                    failures);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vesk2-demo: %s\n", e.what());
        return 1;
    }
}
