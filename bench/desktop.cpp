// desktop.cpp - Xvfb with openbox or twm, and the other programs' windows on it.
#include "bench/desktop.h"

#include "pm/x11/xcb_ptr.h"
#include "tools/xdesktop/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace bench {

using namespace std::chrono_literals;

namespace {

// twm asks the user to place every new window unless told otherwise: this places each where
// the program asked, or anywhere, at once, in a font every Xvfb has.
constexpr const char* kTwmrc =
    "UsePPosition \"on\"\n"
    "RandomPlacement \"on\"\n"
    "TitleFont \"fixed\"\n"
    "MenuFont \"fixed\"\n"
    "IconFont \"fixed\"\n"
    "ResizeFont \"fixed\"\n"
    "IconManagerFont \"fixed\"\n";

std::string writeTwmrc() {
    char path[] = "/tmp/bench-twmrc-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot create a temporary twmrc");
    const std::string text = kTwmrc;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path);
        throw std::runtime_error("cannot write the temporary twmrc");
    }
    return path;
}

// A window manager is running once some client redirects the root's children.
bool redirected(xcb_connection_t* c, xcb_window_t root) {
    auto attributes = pm::x11::reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, root),
                                                                        xcb_get_window_attributes_reply);
    return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

}  // namespace

Desktop::Desktop(Manager manager)
    : manager_(manager), server_(xtest::ServerOptions{.windowManager = manager == Manager::Openbox}) {
    if (manager_ != Manager::Twm) return;
    twmrcPath_ = writeTwmrc();
    twm_ = xtest::spawnHelper({"twm", "-f", twmrcPath_}, server_.display());
    if (!xtest::waitUntil([&] { return redirected(server_.connection(), server_.root()); }, 10s)) {
        kill(twm_, SIGKILL);
        waitpid(twm_, nullptr, 0);
        unlink(twmrcPath_.c_str());
        throw std::runtime_error("twm does not manage the screen");
    }
}

Desktop::~Desktop() {
    windows_.clear();
    if (twm_ > 0) {
        kill(twm_, SIGTERM);
        while (waitpid(twm_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (!twmrcPath_.empty()) unlink(twmrcPath_.c_str());
}

std::vector<xcb_window_t> Desktop::otherWindows() const {
    std::vector<xcb_window_t> ids;
    for (const auto& w : windows_) ids.push_back(w->id());
    return ids;
}

void Desktop::setOtherWindows(int count) {
    while (static_cast<int>(windows_.size()) > count) windows_.pop_back();
    while (static_cast<int>(windows_.size()) < count)
        windows_.push_back(
            std::make_unique<xtest::ForeignWindow>(server_, "Program " + std::to_string(windows_.size())));
    waitSettled();
}

// openbox lists exactly its clients; twm has taken a window once it carries WM_STATE and stands
// in a frame of twm's instead of on the root.
bool Desktop::managesAll() {
    if (manager_ == Manager::Openbox) return server_.clientList().size() == windows_.size();
    for (const auto& w : windows_)
        if (!server_.property(w->id(), "WM_STATE") || server_.parent(w->id()) == server_.root()) return false;
    return true;
}

void Desktop::waitSettled() {
    server_.sync();
    const bool settled = xtest::waitUntil([&] { return managesAll(); }, std::chrono::milliseconds(30s));
    if (!settled) throw std::runtime_error("the window manager does not manage the desktop's windows");
    if (manager_ != Manager::Twm) return;
    // The client windows (WM_STATE, not Withdrawn: twm's hidden icon manager is withdrawn) on
    // the root or in the root's children that are not ours.
    const std::vector<xcb_window_t> ours = otherWindows();
    auto counts = [&](xcb_window_t w) {
        const std::vector<uint32_t> state = server_.property32(w, "WM_STATE");
        return !state.empty() && state.front() != 0 && std::find(ours.begin(), ours.end(), w) == ours.end();
    };
    managerClients_ = 0;
    for (xcb_window_t top : server_.children(server_.root())) {
        if (counts(top)) {
            ++managerClients_;
            continue;
        }
        if (server_.property(top, "WM_STATE")) continue;
        for (xcb_window_t inner : server_.children(top)) managerClients_ += counts(inner) ? 1 : 0;
    }
}

}  // namespace bench
