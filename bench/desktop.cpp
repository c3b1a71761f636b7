// desktop.cpp - a manager of the desktop table on Xvfb, and the other programs' windows on it.
#include "bench/desktop.h"

#include "pm/x11/xcb_ptr.h"
#include "tools/xdesktop/child_process.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

using namespace std::chrono_literals;

namespace {

// How long the manager may go without taking one more window (or letting one go) before the
// wait gives up: a manager that works through a thousand new windows is slow, not stuck.
constexpr auto kStall = 20s;

}  // namespace

Desktop::Desktop(const std::string& manager) : desktop_(xtest::desktopNamed(manager)) {}

Desktop::~Desktop() { windows_.clear(); }

bool Desktop::keepsClientList() { return server().property(server().root(), "_NET_CLIENT_LIST").has_value(); }

std::vector<xcb_window_t> Desktop::otherWindows() const {
    std::vector<xcb_window_t> ids;
    for (const auto& w : windows_) ids.push_back(w->id());
    return ids;
}

std::chrono::milliseconds Desktop::setOtherWindows(int count) {
    while (static_cast<int>(windows_.size()) > count) windows_.pop_back();
    while (static_cast<int>(windows_.size()) < count)
        windows_.push_back(
            std::make_unique<xtest::ForeignWindow>(server(), "Program " + std::to_string(windows_.size())));
    return waitSettled();
}

std::pair<size_t, long> Desktop::managed() {
    // Every question in flight at once: a look costs one round trip, however many windows.
    xcb_connection_t* c = server().connection();
    const xcb_atom_t wmState = server().atom("WM_STATE");
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_query_tree_cookie_t>> asked;
    for (const auto& w : windows_)
        asked.emplace_back(xcb_get_property(c, 0, w->id(), wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                           xcb_query_tree(c, w->id()));
    size_t count = 0;
    for (const auto& [state, tree] : asked) {
        auto property = pm::x11::XcbPtr<xcb_get_property_reply_t>{xcb_get_property_reply(c, state, nullptr)};
        auto parent = pm::x11::XcbPtr<xcb_query_tree_reply_t>{xcb_query_tree_reply(c, tree, nullptr)};
        if (property && property->type != XCB_ATOM_NONE && parent && parent->parent != server().root()) ++count;
    }
    const auto list = server().property(server().root(), "_NET_CLIENT_LIST");
    return {count, list ? static_cast<long>(list->size() / 4) : -1};
}

std::chrono::milliseconds Desktop::waitSettled() {
    const auto started = std::chrono::steady_clock::now();
    auto lastProgress = started;
    std::pair<size_t, long> seen{0, -2};
    for (;;) {
        if (!desktop_.managerAlive()) throw std::runtime_error(managerName() + " ended:\n" + desktop_.log());
        const auto now = managed();
        // Settled: it manages every other window, and lists exactly them if it keeps a list.
        if (now.first == windows_.size() && (now.second < 0 || static_cast<size_t>(now.second) == windows_.size()))
            break;
        if (now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > kStall) {
            throw std::runtime_error(managerName() + " stopped taking the desktop's windows: it manages " +
                                     std::to_string(now.first) + " of " + std::to_string(windows_.size()) +
                                     " after " +
                                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                        std::chrono::steady_clock::now() - started)
                                                        .count()) +
                                     " s");
        }
        // Each look asks the server about every window: not so often that it slows the manager.
        std::this_thread::sleep_for(100ms);
    }
    // The client windows (WM_STATE, not Withdrawn: twm's hidden icon manager is withdrawn) on
    // the root or in the root's children that are not ours.
    const std::vector<xcb_window_t> ours = otherWindows();
    auto counts = [&](xcb_window_t w) {
        const std::vector<uint32_t> state = server().property32(w, "WM_STATE");
        return !state.empty() && state.front() != 0 && std::find(ours.begin(), ours.end(), w) == ours.end();
    };
    managerClients_ = 0;
    for (xcb_window_t top : server().children(server().root())) {
        if (counts(top)) {
            ++managerClients_;
            continue;
        }
        if (server().property(top, "WM_STATE")) continue;
        for (xcb_window_t inner : server().children(top)) managerClients_ += counts(inner) ? 1 : 0;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

}  // namespace bench
