// busy_desktop.cpp - renaming windows from a thread, and measuring the utility and a wmctrl
// loop meanwhile.
#include "bench/busy_desktop.h"

#include "bench/program.h"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

double cpuOf(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

Renamer::Renamer(const std::string& display, std::vector<xcb_window_t> windows, std::chrono::milliseconds period)
    : c_(xcb_connect(display.c_str(), nullptr)), windows_(std::move(windows)), period_(period) {
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        throw std::runtime_error("the renamer cannot open display " + display);
    }
    netWmName_ = intern(c_, "_NET_WM_NAME");
    utf8_ = intern(c_, "UTF8_STRING");
    thread_ = std::thread([this] { run(); });
}

Renamer::~Renamer() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
}

void Renamer::run() {
    auto next = Clock::now();
    for (uint64_t step = 0; !stop_; ++step) {
        for (size_t i = 0; i < windows_.size(); ++i) {
            // A terminal's title: where it is and what runs there.
            const std::string title = "user@host: ~/src/build " + std::to_string(i) + " [" + std::to_string(step) + "]";
            const auto length = static_cast<uint32_t>(title.size());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, windows_[i], netWmName_, utf8_, 8, length, title.data());
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, windows_[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                                title.data());
        }
        xcb_flush(c_);
        renames_ += windows_.size();
        next += period_;
        std::this_thread::sleep_until(next);
    }
    // Every rename reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

WaitResult measureLoop(const std::vector<std::string>& argv, const std::string& display, std::chrono::seconds span) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto from = Clock::now();
    bool ranThrough = true;
    for (auto next = from; next < from + span; next += 1s) {
        std::this_thread::sleep_until(next);
        Program run(argv, display);
        ranThrough = run.wait() == 0 && ranThrough;
    }
    std::this_thread::sleep_until(from + span);
    getrusage(RUSAGE_CHILDREN, &after);
    WaitResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - from).count();
    result.ranThrough = ranThrough;
    result.cpuSeconds = cpuOf(after) - cpuOf(before);
    result.switchesPerSecond = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / result.seconds;
    return result;
}

BusyResult measureBusyDesktop(Desktop& desktop, MapWatch& watch, const Subject& utility,
                              const std::vector<std::string>& wmctrl, int renaming, int perSecond,
                              std::chrono::seconds span) {
    BusyResult result;
    const auto windows = desktop.otherWindows();
    if (renaming > static_cast<int>(windows.size())) throw std::runtime_error("fewer windows than are to be renamed");
    result.windows = static_cast<int>(windows.size());
    result.renaming = renaming;
    result.quiet = measureWait(desktop, watch, utility, 3s, span);
    {
        Renamer renamer(desktop.display(), {windows.begin(), windows.begin() + renaming},
                        std::chrono::milliseconds(1000 / perSecond));
        const auto from = Clock::now();
        result.busy = measureWait(desktop, watch, utility, 3s, span);
        result.wmctrl = measureLoop(wmctrl, desktop.display(), span);
        result.renamesPerSecond =
            static_cast<double>(renamer.renames()) / std::chrono::duration<double>(Clock::now() - from).count();
    }
    desktop.waitSettled();
    return result;
}

}  // namespace bench
