// switch_list_oracle_test.cpp - the switch list, which keeps what it read while it watches the
// windows, against a fresh read of the same server after every look, on desktops changed at
// random between looks.
//
// The desktop's programs are played by the test's own connection: windows made, renamed in
// either title property and type (now and then many times between two looks), mapped, unmapped, reparented, ended, and made again with the
// id of one that ended. On the scripted desktop the test plays an EWMH manager too: its client
// list names windows before they exist, names the manager's own check window, and the manager
// dies (its properties left on the root) and comes back. openbox and twm are real managers,
// killed and started again now and then. A failure names its desktop and seed: set
// VESK2_ORACLE_SEED to run that seed alone.
#include "pm/x11/x11_driver.h"
#include "tests/x11/event_recorder.h"
#include "tools/xdesktop/desktop.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace xtest {
namespace {

using namespace std::chrono_literals;

enum class Desk { Scripted, Openbox, Twm, None };

std::string deskName(Desk desk) {
    switch (desk) {
    case Desk::Scripted: return "ScriptedManager";
    case Desk::Openbox: return "Openbox";
    case Desk::Twm: return "Twm";
    case Desk::None: return "NoManager";
    }
    return "?";
}

std::string describe(const std::vector<pm::SwitchEntry>& entries) {
    std::ostringstream out;
    for (const auto& e : entries) {
        out << "  0x" << std::hex << e.hwnd << std::dec << " \"";
        for (char ch : e.title) {
            if (ch == '\0')
                out << "\\0";
            else
                out << ch;
        }
        out << "\"" << (e.titleContinues ? "..." : "") << (e.hidden ? " hidden" : "") << " pid " << e.pid << "\n";
    }
    return out.str();
}

bool same(const std::vector<pm::SwitchEntry>& a, const std::vector<pm::SwitchEntry>& b) {
    return std::ranges::equal(a, b, [](const pm::SwitchEntry& x, const pm::SwitchEntry& y) {
        return x.hwnd == y.hwnd && x.title == y.title && x.titleContinues == y.titleContinues &&
               x.hidden == y.hidden && x.pid == y.pid;
    });
}

// Whether a window manager redirects the root's children (one round trip).
bool managed(XServer& server) {
    xcb_connection_t* c = server.connection();
    pm::x11::XcbPtr<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, server.root()), nullptr)};
    return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

// Waits until the server has let go of a manager that was killed: only then has it reparented
// the manager's windows back to the root, and may another manager start.
void waitUnmanaged(XServer& server) {
    for (int i = 0; i < 500 && managed(server); ++i) usleep(10000);
    if (managed(server)) throw std::runtime_error("the killed manager still manages the screen");
}

// The test's programs and, on the scripted desktop, its window manager.
class RandomDesktop {
public:
    RandomDesktop(Desk desk, uint32_t seed)
        : desk_(desk), c_(server_.connection()), random_(seed) {
        if (desk_ == Desk::Openbox || desk_ == Desk::Twm) startManager();
        if (desk_ == Desk::Scripted) startScriptedManager();
        sut_ = pm::x11::X11Driver::open(server_.display().c_str());
        if (!sut_) throw std::runtime_error("the driver cannot open the display");
        watch_.reset(xcb_connect(server_.display().c_str(), nullptr));
        const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(watch_.get(), server_.root(), XCB_CW_EVENT_MASK, &rootEvents);
    }

    // One random change of the desktop, then a round trip: the server has made it.
    std::string change() {
        std::string what = changeOnce();
        if (desk_ == Desk::Scripted) publishClientList();
        server_.sync();
        for (const Program& p : programs_)
            if (p.exists) watchForChanges(p.id);
        return what;
    }

    // Forgets the changes the desktop told of so far.
    void settle() {
        changedSinceSettle();
        managedAtSettle_ = managed(server_);
    }
    // Whether anything on the desktop changed since settle(): a window came, went, moved, was
    // mapped, reparented or had a property changed, or a manager took the screen or let it go
    // (which no event tells). A round trip makes sure the server has sent every event of what
    // it did before.
    bool changedSinceSettle() {
        free(xcb_get_input_focus_reply(watch_.get(), xcb_get_input_focus(watch_.get()), nullptr));
        bool changed = managed(server_) != managedAtSettle_;
        while (pm::x11::EventPtr event{xcb_poll_for_event(watch_.get())})
            changed |= (event->response_type & 0x7F) != 0;  // an error: a window that ended meanwhile
        return changed;
    }

    // The switch list as the driver under test gives it; its events delivered first or not.
    std::optional<std::vector<pm::SwitchEntry>> look() {
        if (pick(2) == 0) sut_->poll(sink_);
        sink_.events.clear();
        return sut_->switchList();
    }

    // The switch list as a layer that never looked before reads it.
    static std::optional<std::vector<pm::SwitchEntry>> freshLook(const std::string& display) {
        auto fresh = pm::x11::X11Driver::open(display.c_str());
        return fresh ? fresh->switchList() : std::nullopt;
    }
    const std::string& display() const { return server_.display(); }

private:
    struct Program {
        xcb_window_t id;
        bool exists = false;
    };

    // What happens to a window the test made, whoever does it (the test, or the manager).
    void watchForChanges(xcb_window_t w) {
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(watch_.get(), w, XCB_CW_EVENT_MASK, &events);
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    std::string title() {
        static const char* const titles[] = {"Orvalent - Fax Window", "Orvalent - Fax Windo", "orvalent - fax window",
                                             "Terminal", "Orvalent - Fax Window (copy)", "", "Editor"};
        return titles[pick(std::size(titles))];
    }

    void setTitle(xcb_window_t w) {
        const std::string t = title();
        const int which = static_cast<int>(pick(4));
        const xcb_atom_t textTypes[] = {XCB_ATOM_STRING, server_.atom("UTF8_STRING"), server_.atom("COMPOUND_TEXT")};
        if (which == 0 || which == 2)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, server_.atom("_NET_WM_NAME"), server_.atom("UTF8_STRING"),
                                8, static_cast<uint32_t>(t.size()), t.data());
        if (which == 1 || which == 2)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, textTypes[pick(3)], 8,
                                static_cast<uint32_t>(t.size()), t.data());
        if (which == 3) xcb_delete_property(c_, w, chance(50) ? server_.atom("_NET_WM_NAME") : xcb_atom_t{XCB_ATOM_WM_NAME});
    }

    void create(Program& p, bool map) {
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, p.id, server_.root(), static_cast<int16_t>(pick(400)),
                          static_cast<int16_t>(pick(300)), 120, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        p.exists = true;
        setTitle(p.id);
        if (map) xcb_map_window(c_, p.id);
    }

    Program* anyExisting() {
        std::vector<Program*> existing;
        for (Program& p : programs_)
            if (p.exists) existing.push_back(&p);
        return existing.empty() ? nullptr : existing[pick(existing.size())];
    }

    std::string changeOnce() {
        const size_t kind = pick(desk_ == Desk::None ? 10 : 12);
        Program* p = anyExisting();
        switch (kind) {
        case 0:
        case 1: {
            if (programs_.size() >= 16) return "nothing (enough windows)";
            programs_.push_back({xcb_generate_id(c_)});
            // On the scripted desktop the manager may list the window before it exists.
            if (desk_ == Desk::Scripted && chance(30)) {
                listed_.push_back(programs_.back().id);
                return "a window listed before it exists";
            }
            create(programs_.back(), chance(85));
            if (desk_ == Desk::Scripted) listed_.push_back(programs_.back().id);
            return "a new window";
        }
        case 2: {
            // A window listed before it existed now comes, or an ended one's id comes back.
            std::vector<Program*> absent;
            for (Program& q : programs_)
                if (!q.exists) absent.push_back(&q);
            if (absent.empty()) return "nothing (no id to make again)";
            create(*absent[pick(absent.size())], true);
            return "a window made with a listed or reused id";
        }
        case 3:
        case 4:
            if (!p) return "nothing";
            if (chance(30)) {
                // A terminal's or a browser tab's: renamed more often than it is looked at,
                // then read at every look rather than watched, and watched again once settled.
                const size_t renames = 2 + pick(7);
                for (size_t i = 0; i < renames; ++i) setTitle(p->id);
                return "a storm of " + std::to_string(renames) + " renames";
            }
            setTitle(p->id);
            return "a title changed";
        case 5:
            if (!p) return "nothing";
            if (chance(50))
                xcb_map_window(c_, p->id);
            else
                xcb_unmap_window(c_, p->id);
            return "mapped or unmapped";
        case 6: {
            if (!p) return "nothing";
            const xcb_atom_t state = server_.atom("_NET_WM_STATE");
            const xcb_atom_t skip = server_.atom("_NET_WM_STATE_SKIP_TASKBAR");
            if (chance(50))
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, p->id, state, XCB_ATOM_ATOM, 32, 1, &skip);
            else
                xcb_delete_property(c_, p->id, state);
            const uint32_t pid = static_cast<uint32_t>(pick(5000));
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, p->id, server_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &pid);
            return "skip-taskbar and process id changed";
        }
        case 7:
            if (!p) return "nothing";
            xcb_destroy_window(c_, p->id);
            p->exists = false;
            // The id stays in the list of programs, to be made again (a reused id); on the
            // scripted desktop the manager may be slow to forget it.
            if (desk_ == Desk::Scripted && chance(70)) std::erase(listed_, p->id);
            return "a window ended";
        case 8: {
            if (!p) return "nothing";
            // Into another program's window (a frame of its own), or back onto the root.
            Program* into = anyExisting();
            const xcb_window_t parent = into && into != p && chance(50) ? into->id : xcb_window_t{server_.root()};
            xcb_reparent_window(c_, p->id, parent, 5, 5);
            return "reparented";
        }
        case 9:
            if (!p) return "nothing";
            xcb_destroy_window(c_, p->id);
            create(*p, true);
            return "a window ended and its id made again at once";
        default:
            return changeManager();
        }
    }

    std::string changeManager() {
        switch (desk_) {
        case Desk::Scripted:
            if (chance(40)) {
                if (managerAlive_) {
                    xcb_destroy_window(c_, check_);  // its properties stay on the root
                    std::erase(listed_, check_);
                    managerAlive_ = false;
                    return "the manager died";
                }
                startScriptedManager();
                return "a manager started";
            }
            if (!managerAlive_) return "nothing (no manager)";
            if (std::ranges::find(listed_, check_) == listed_.end()) {
                listed_.push_back(check_);
                return "the manager lists its own check window";
            }
            std::erase(listed_, check_);
            return "the manager no longer lists its check window";
        case Desk::Openbox:
        case Desk::Twm:
            if (!chance(25)) return "nothing";
            if (managerAlive_) {
                manager_->killManager();
                manager_.reset();
                waitUnmanaged(server_);
                managerAlive_ = false;
                return "the manager was killed";
            }
            startManager();
            managerAlive_ = true;
            return "the manager started again";
        case Desk::None: break;
        }
        return "nothing";
    }

    void startScriptedManager() {
        check_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check_, server_.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t supporting = server_.atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check_, supporting, XCB_ATOM_WINDOW, 32, 1, &check_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, server_.root(), supporting, XCB_ATOM_WINDOW, 32, 1, &check_);
        managerAlive_ = true;
        publishClientList();
        server_.sync();
    }

    // The scripted manager's list, oldest first; a dead manager's stays as it was.
    void publishClientList() {
        if (!managerAlive_) return;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, server_.root(), server_.atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, static_cast<uint32_t>(listed_.size()), listed_.data());
    }

    // The desk's manager, from the desktop table.
    void startManager() { manager_ = std::make_unique<Desktop>(desktopNamed(desk_ == Desk::Twm ? "twm" : "openbox"), server_); }

    Desk desk_;
    XServer server_;
    xcb_connection_t* c_;
    std::mt19937 random_;
    std::unique_ptr<Desktop> manager_;  // openbox or twm on server_, from the desktop table, while it runs
    bool managerAlive_ = true;
    xcb_window_t check_ = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> listed_;
    std::vector<Program> programs_;
    std::unique_ptr<pm::x11::X11Driver> sut_;
    EventRecorder sink_;
    pm::x11::ConnectionPtr watch_;  // told of every change on the desktop, for the comparisons
    bool managedAtSettle_ = false;
};

struct OracleCase {
    Desk desk;
    int looks;
};

void PrintTo(const OracleCase& c, std::ostream* out) { *out << deskName(c.desk) << ", " << c.looks << " looks"; }

class SwitchListOracle : public testing::TestWithParam<OracleCase> {};

// After every look the list equals a fresh read made while nothing changed. A real manager
// acts on its own: a look counts when the server told of no change from just before a fresh
// read before it to just after a fresh read after it (and the two reads agree).
TEST_P(SwitchListOracle, EveryLookEqualsAFreshReadOfTheSameDesktop) {
    std::vector<uint32_t> seeds{1, 2, 3, 4, 5};
    if (const char* only = std::getenv("VESK2_ORACLE_SEED")) seeds = {static_cast<uint32_t>(std::stoul(only))};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("desktop " + deskName(GetParam().desk) + ", seed " + std::to_string(seed) +
                     " (VESK2_ORACLE_SEED=" + std::to_string(seed) + " runs it alone)");
        RandomDesktop desktop(GetParam().desk, seed);
        std::vector<std::string> history;
        for (int n = 0; n < GetParam().looks; ++n) {
            const int changes = static_cast<int>(n % 3);  // some looks with nothing changed
            for (int i = 0; i < changes; ++i) history.push_back(desktop.change());
            bool compared = false;
            for (int attempt = 0; attempt < 50 && !compared; ++attempt) {
                desktop.settle();
                const auto before = RandomDesktop::freshLook(desktop.display());
                const auto looked = desktop.look();
                const auto after = RandomDesktop::freshLook(desktop.display());
                ASSERT_TRUE(before && looked && after) << "a list could not be read";
                if (desktop.changedSinceSettle()) continue;  // the manager was still at work
                ASSERT_TRUE(same(*before, *after)) << "two reads of a desktop that did not change differ:\n"
                                                   << describe(*before) << "and\n"
                                                   << describe(*after);
                compared = true;
                if (!same(*looked, *before)) {
                    std::string changesMade;
                    for (const auto& h : history) changesMade += "  " + h + "\n";
                    FAIL() << "look " << n << " differs from a fresh read.\nlooked:\n"
                           << describe(*looked) << "fresh:\n"
                           << describe(*before) << "changes so far:\n"
                           << changesMade;
                }
            }
            ASSERT_TRUE(compared) << "the desktop never held still around look " << n;
            history.push_back("-- look " + std::to_string(n));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(X11, SwitchListOracle,
                         testing::Values(OracleCase{Desk::Scripted, 120}, OracleCase{Desk::None, 80},
                                         OracleCase{Desk::Openbox, 60}, OracleCase{Desk::Twm, 60}),
                         [](const testing::TestParamInfo<OracleCase>& param) { return deskName(param.param.desk); });

}  // namespace
}  // namespace xtest
