// renamer.cpp - renaming other programs' windows in rounds from a thread.
#include "tools/xdesktop/renamer.h"

#include <cstdlib>
#include <stdexcept>

namespace xtest {
namespace {

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

}  // namespace

Renamer::Renamer(const std::string& display, std::vector<xcb_window_t> windows, std::chrono::milliseconds period)
    : c_(xcb_connect(display.c_str(), nullptr)), windows_(std::move(windows)), period_(period) {
    // xcb_connect returns an object even when it fails, so the error is asked for separately. The
    // destructor does not run when a constructor throws, so the connection is given back here.
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        throw std::runtime_error("the renaming programs cannot open display " + display);
    }
    netWmName_ = intern(c_, "_NET_WM_NAME");
    utf8_ = intern(c_, "UTF8_STRING");
    // The thread reads the atoms without a lock, so they must be set before it starts.
    thread_ = std::thread([this] { run(); });
}

Renamer::~Renamer() {
    stop_ = true;
    // Joined before the connection goes, because run() still sends on it. The wait can last until
    // the thread's current sleep ends.
    thread_.join();
    xcb_disconnect(c_);
}

void Renamer::renameFirstFinally(const std::string& title) {
    finalTitle_ = title;
    finally_ = true;
}

void Renamer::rename(xcb_window_t window, const std::string& title) {
    const auto length = static_cast<uint32_t>(title.size());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8_, 8, length, title.data());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                        title.data());
}

void Renamer::run() {
    bool firstDone = false;
    auto next = std::chrono::steady_clock::now();
    for (int round = 0; !stop_; ++round) {
        for (size_t i = firstDone ? 1 : 0; i < windows_.size(); ++i) {
            // A terminal's title: where it is and what runs there.
            rename(windows_[i], "user@host: ~/src/build " + std::to_string(i) + " [" + std::to_string(round) + "]");
            ++renames_;
        }
        // The round that sends the final title names the first window twice: with 3 windows it
        // counts 4 renames, and each later round 2.
        if (finally_ && !firstDone && !windows_.empty()) {
            rename(windows_.front(), finalTitle_);
            ++renames_;
            firstDone = true;
        }
        // The round reaches the server before the next: renames as they come, not a backlog.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        rounds_ = round + 1;
        // The schedule is fixed, not counted from the end of a round: with a 10 ms period, a round
        // that took 25 ms is followed by the next at once.
        next += period_;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace xtest
