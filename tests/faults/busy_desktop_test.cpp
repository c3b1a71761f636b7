// busy_desktop_test.cpp - other programs renaming their windows all the time while the utility
// waits.
//
// Terminals and browser tabs rename themselves many times a second; the switch list then stops
// watching them and reads them at every look instead. Whichever way a window is read, the one
// renamed into the fax title while the others go on renaming is found, and triggered once.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

constexpr int kRenaming = 20;

// Renames every window in turns from a connection of its own, as their programs would
// (_NET_WM_NAME and WM_NAME), until it is destroyed; the first window is renamed into the fax
// title, and no more, once asked to.
class Renamer {
public:
    Renamer(const std::string& display, std::vector<xcb_window_t> windows)
        : windows_(std::move(windows)), thread_([this, display] { run(display); }) {}
    ~Renamer() {
        stop_ = true;
        thread_.join();
    }
    Renamer(const Renamer&) = delete;
    Renamer& operator=(const Renamer&) = delete;

    void nameTheFirstForTheFax() { fax_ = true; }
    int rounds() const { return rounds_; }

private:
    static xcb_atom_t intern(xcb_connection_t* c, const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return atom;
    }
    void run(const std::string& display) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const xcb_atom_t netWmName = intern(c, "_NET_WM_NAME"), utf8 = intern(c, "UTF8_STRING");
        auto name = [&](xcb_window_t w, std::string_view title) {
            const auto length = static_cast<uint32_t>(title.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, length, title.data());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                                title.data());
        };
        bool faxNamed = false;
        for (int round = 0; !stop_; ++round) {
            for (size_t i = faxNamed ? 1 : 0; i < windows_.size(); ++i)
                name(windows_[i], "user@host: ~/build " + std::to_string(i) + " [" + std::to_string(round) + "]");
            if (fax_ && !faxNamed) {
                name(windows_[0], kTargetTitle);
                faxNamed = true;
            }
            // Each round reaches the server before the next: a storm, not a backlog.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            rounds_ = round + 1;
            std::this_thread::sleep_for(20ms);
        }
        xcb_disconnect(c);
    }

    std::vector<xcb_window_t> windows_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fax_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

class BusyDesktop : public testing::TestWithParam<Manager> {};

TEST_P(BusyDesktop, AStormingWindowRenamedIntoTheFaxTitleIsTriggeredOnce) {
    XServer server;
    const auto manager = startManager(server, GetParam());
    WindowMaker maker(server);
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kRenaming; ++i) windows.push_back(maker.titled("Terminal " + std::to_string(i)));
    const xcb_window_t quiet = maker.titled("Editor");
    maker.flush();
    server.sync();
    windows.push_back(quiet);
    ASSERT_TRUE(waitManaged(server, windows));
    windows.pop_back();

    Utility utility(server, kWithDiagnostics);
    utility.waitShown();
    Renamer renamer(server.display(), windows);
    // Looks with every window renamed many times between them: after them the renaming
    // windows are read at every look, not watched. The utility's own window is still served.
    ASSERT_TRUE(utility.waitLooks(looksIn(utility.said()) + 3)) << utility.said();
    ASSERT_GT(renamer.rounds(), 3);
    EXPECT_TRUE(utility.sync());
    EXPECT_TRUE(utility.running());  // nothing among the storm was taken for the fax window

    renamer.nameTheFirstForTheFax();
    expectTriggered(server, utility, windows[0]);
}

INSTANTIATE_TEST_SUITE_P(X11, BusyDesktop, testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace faults
