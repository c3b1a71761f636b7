// The utility as a screen reader meets it: AT-SPI on a private session bus with the
// accessibility bus launcher and registry, the utility a real process on Xvfb (with openbox, or
// with no manager where the test gives the focus itself); for what the utility's one button
// cannot show (the focus moving between buttons), the X driver in the test.
//
// The whole program runs under dbus-run-session (see CMakeLists.txt): one session bus, one
// launcher, its switch set by each test. The tree is read with pyatspi, the library screen
// readers read with; the buses are watched directly with sd-bus.
#include "pm/x11/a11y/bridge.h"
#include "pm/x11/x11_driver.h"
#include "tests/support/utility_run.h"
#include "tests/x11/driver_fixture.h"
#include "tests/x11/event_recorder.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <set>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xtest::ChildProcess;
using xtest::waitUntil;
using xtest::XServer;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

BusPtr sessionBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) throw std::runtime_error("no session bus: run the tests under dbus-run-session");
    return BusPtr{bus};
}

// Sets the desktop's accessibility switch as a desktop's settings would.
void setSwitch(bool isEnabled, bool screenReaderEnabled) {
    BusPtr session = sessionBus();
    const std::pair<const char*, bool> values[] = {{"IsEnabled", isEnabled},
                                                   {"ScreenReaderEnabled", screenReaderEnabled}};
    for (const auto& [name, value] : values) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_set_property(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", name,
                                          &error, "b", static_cast<int>(value));
        sd_bus_error_free(&error);
        if (r < 0) throw std::runtime_error(std::string("cannot set ") + name);
    }
}

BusPtr accessibilityBus() {
    BusPtr session = sessionBus();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                     &error, &reply, "");
    sd_bus_error_free(&error);
    const char* address = nullptr;
    if (r < 0 || sd_bus_message_read(reply, "s", &address) < 0) throw std::runtime_error("no accessibility bus");
    sd_bus* bus = nullptr;
    sd_bus_new(&bus);
    BusPtr a11y{bus};
    sd_bus_set_address(bus, address);
    sd_bus_set_bus_client(bus, 1);
    sd_bus_message_unref(reply);
    if (sd_bus_start(bus) < 0) throw std::runtime_error("cannot connect to the accessibility bus");
    return a11y;
}

// The connections to the accessibility bus now, by unique name, with their processes: one round
// trip per connection.
std::vector<std::pair<std::string, pid_t>> connectionsOn(sd_bus* bus) {
    char** names = nullptr;
    if (sd_bus_list_names(bus, &names, nullptr) < 0) throw std::runtime_error("cannot list the bus's names");
    std::vector<std::pair<std::string, pid_t>> connections;
    for (char** name = names; *name; ++name) {
        if (**name == ':') {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            uint32_t pid = 0;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetConnectionUnixProcessID", &error, &reply, "s", *name) >= 0 &&
                sd_bus_message_read(reply, "u", &pid) >= 0)
                connections.emplace_back(*name, static_cast<pid_t>(pid));
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
        }
        std::free(*name);
    }
    std::free(names);
    return connections;
}

// The unique name of the process's connection to the bus; empty when it has none.
std::string connectionOf(sd_bus* bus, pid_t pid) {
    for (const auto& [name, owner] : connectionsOn(bus))
        if (owner == pid) return name;
    return {};
}

// What the application of process `pid` answers to AT-SPI's GetLocale for `category`
// (0: messages), asked directly on the accessibility bus.
std::string localeOf(pid_t pid, uint32_t category) {
    BusPtr a11y = accessibilityBus();
    for (const auto& [name, owner] : connectionsOn(a11y.get())) {
        if (owner != pid) continue;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const char* locale = nullptr;
        std::string answer = "(no answer)";
        if (sd_bus_call_method(a11y.get(), name.c_str(), "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application",
                               "GetLocale", &error, &reply, "u", category) >= 0 &&
            sd_bus_message_read(reply, "s", &locale) >= 0)
            answer = locale;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return answer;
    }
    return "(not on the bus)";
}

bool onBus(sd_bus* bus, pid_t pid) { return !connectionOf(bus, pid).empty(); }

// The launcher of the session's accessibility bus, for the whole program; its settings kept
// in memory, not in the user's, and its bus's socket in a folder of its own, not in the one
// every session of the user shares.
class Launcher : public testing::Environment {
public:
    void SetUp() override {
        char folder[] = "/tmp/a11y-test-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder for the accessibility bus");
        runtimeDir_ = folder;
        launcher_ = std::make_unique<ChildProcess>(
            "/usr/bin/env",
            std::vector<std::string>{"GSETTINGS_BACKEND=memory", "XDG_RUNTIME_DIR=" + runtimeDir_,
                                     "/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            "");
        BusPtr session = sessionBus();
        // Asked without starting it: the bus would start a launcher of its own, with the
        // user's settings.
        const bool up = waitUntil([&] {
            sd_bus_message* reply = nullptr;
            int owned = 0;
            if (sd_bus_call_method(session.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s", "org.a11y.Bus") >= 0)
                sd_bus_message_read(reply, "b", &owned);
            sd_bus_message_unref(reply);
            return owned != 0;
        }, 10s);
        if (!up) throw std::runtime_error("the accessibility bus launcher did not start: " + launcher_->stderrText());
    }
    void TearDown() override {
        // Asked to end, the launcher ends its bus with it (killed, it would leave it running).
        kill(launcher_->pid(), SIGTERM);
        launcher_->waitExit(10s);
        launcher_.reset();
        std::filesystem::remove_all(runtimeDir_);
    }

private:
    std::unique_ptr<ChildProcess> launcher_;
    std::string runtimeDir_;
};

const auto* const kLauncher = testing::AddGlobalTestEnvironment(new Launcher);

// One object as the screen reader library lists it.
struct Listed {
    int depth = 0;
    std::string role, name;
    std::set<std::string> states;
    std::optional<xtest::ScreenRect> extents;
    std::string actions;  // "name=key binding", separated by ';'
    std::optional<xtest::ScreenRect> parentExtents;  // relative to the object's parent
    bool has(const std::string& state) const { return states.count(state) > 0; }
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// "x y width height" as the reader writes extents; "-" for none.
std::optional<xtest::ScreenRect> rectOf(const std::string& field) {
    if (field == "-") return std::nullopt;
    std::istringstream in(field);
    xtest::ScreenRect rect;
    in >> rect.x >> rect.y >> rect.width >> rect.height;
    return rect;
}

// What the screen reader library lists of a process, depth first; empty when it lists nothing.
std::vector<Listed> readTree(pid_t pid) {
    ChildProcess reader(ATSPI_READER, {"tree", std::to_string(pid)}, "");
    const auto status = reader.waitExit(30s);
    if (status == 3) return {};
    if (status != 0) throw std::runtime_error("the reader failed: " + reader.stderrText());
    std::vector<Listed> tree;
    for (const std::string& line : split(reader.stdoutText(), '\n')) {
        if (line.empty()) continue;
        const auto fields = split(line, '\t');
        if (fields.size() != 7) throw std::runtime_error("the reader wrote: " + line);
        Listed node{std::stoi(fields[0]), fields[1], fields[2], {}, rectOf(fields[4]), fields[5], rectOf(fields[6])};
        for (const std::string& state : split(fields[3], ' ')) node.states.insert(state);
        tree.push_back(node);
    }
    return tree;
}

class Accessibility : public testing::Test {
protected:
    XServer server;
    const std::unique_ptr<xtest::Desktop> manager = xtest::startManager(server);
};

TEST_F(Accessibility, TheWindowAndItsCancelButtonAreListed) {
    setSwitch(true, false);
    xtest::Utility utility(server);
    utility.waitShown();
    const auto tree = readTree(utility.pid());
    // The application, its frame, and the button in the frame: nothing else.
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    const Listed& app = tree[0];
    const Listed& frame = tree[1];
    const Listed& button = tree[2];
    EXPECT_EQ(app.role, "application");
    EXPECT_EQ(app.depth, 0);
    EXPECT_EQ(frame.role, "frame");
    EXPECT_EQ(frame.depth, 1);
    EXPECT_EQ(frame.name, "Orvalent Auto Receive");
    EXPECT_EQ(button.role, "push button");
    EXPECT_EQ(button.depth, 2);
    EXPECT_EQ(button.name, "Cancel");  // the mnemonic mark is not spoken
    EXPECT_EQ(button.actions, "click=<Alt>c");
    for (const char* state : {"enabled", "sensitive", "showing", "visible", "focusable"})
        EXPECT_TRUE(button.has(state)) << state;
    // The focus the desktop gave the window is the button's.
    const bool focused = utility.hasFocus();
    EXPECT_EQ(button.has("focused"), focused);
    EXPECT_EQ(frame.has("active"), focused);
}

// The reader hears the label in the person's language, with its key, and the locale.
struct Spoken {
    const char* test;
    const char* lang;      // LANG
    const char* language;  // LANGUAGE
    const char* name;
    const char* actions;
    const char* locale;    // what GetLocale answers for the messages
};

class SpokenLanguage : public Accessibility, public testing::WithParamInterface<Spoken> {};

TEST_P(SpokenLanguage, TheButtonsNameAndTheApplicationsLocale) {
    setSwitch(true, false);
    xtest::Utility utility(server, {"/usr/bin/env", "LC_ALL=", "LC_MESSAGES=", std::string("LANG=") + GetParam().lang,
                                    std::string("LANGUAGE=") + GetParam().language});
    utility.waitShown();
    const auto tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    EXPECT_EQ(tree[1].name, "Orvalent Auto Receive");  // the product's name is never translated
    EXPECT_EQ(tree[2].name, GetParam().name);
    EXPECT_EQ(tree[2].actions, GetParam().actions);
    EXPECT_EQ(localeOf(utility.pid(), 0), GetParam().locale);
}

INSTANTIATE_TEST_SUITE_P(Languages, SpokenLanguage,
                         testing::Values(Spoken{"German", "de_DE.UTF-8", "", "Abbrechen", "click=<Alt>a", "de_DE.UTF-8"},
                                         Spoken{"Japanese", "C.UTF-8", "ja", "キャンセル(C)", "click=<Alt>c", "C.UTF-8"},
                                         Spoken{"Arabic", "C.UTF-8", "ar", "ألغِ", "click=<Alt>أ", "C.UTF-8"},
                                         // no catalog: English
                                         Spoken{"Esperanto", "C.UTF-8", "eo", "Cancel", "click=<Alt>c", "C.UTF-8"}),
                         [](const auto& p) { return std::string(p.param.test); });

TEST_F(Accessibility, ExtentsAreTheWindowsOnTheScreen) {
    setSwitch(true, false);
    xtest::Utility utility(server);
    utility.waitShown();
    const auto tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    EXPECT_EQ(tree[2].extents, server.geometry(utility.button()));
    // The frame with its decorations: what the manager put on the screen for it.
    EXPECT_EQ(tree[1].extents, server.outerGeometry(utility.frame()));
}

TEST_F(Accessibility, TheActionEndsTheWaitAsCancelDoes) {
    setSwitch(false, true);  // a screen reader alone turns it on
    xtest::Utility utility(server);
    utility.waitShown();
    ChildProcess reader(ATSPI_READER, {"click", std::to_string(utility.pid())}, "");
    ASSERT_EQ(reader.waitExit(30s), 0) << reader.stderrText() << utility.said();
    // The answer reached the reader although the utility ends at once.
    EXPECT_EQ(reader.stdoutText(), "done True\n");
    EXPECT_EQ(utility.waitExit(10s), xtest::kRanNormally) << utility.said();
}

TEST_F(Accessibility, TheButtonTurnsInsensitiveWhenTheSearchDisablesIt) {
    setSwitch(true, false);
    xtest::Utility utility(server);
    utility.waitShown();
    BusPtr a11y = accessibilityBus();
    using Changes = std::vector<std::pair<std::string, int>>;  // (object path, new value)
    Changes changes;
    const auto record = [](sd_bus_message* m, void* into, sd_bus_error*) {
        const char* detail = nullptr;
        int32_t value = 0;
        if (sd_bus_message_read(m, "si", &detail, &value) >= 0)
            static_cast<Changes*>(into)->emplace_back(sd_bus_message_get_path(m), value);
        return 0;
    };
    // Installed when the call returns: nothing sent after it is missed.
    ASSERT_GE(sd_bus_add_match(a11y.get(), nullptr,
                               "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',"
                               "arg0='sensitive'",
                               record, &changes),
              0);
    xtest::ForeignWindow fax(server, xtest::kTargetTitle);
    EXPECT_EQ(utility.waitExit(10s), xtest::kRanNormally) << utility.said();
    // The utility wrote the change before it ended: it is in the bus's hands already.
    const std::string buttonPath = "/org/a11y/atspi/accessible/" + std::to_string(utility.button());
    const bool told = waitUntil([&] {
        while (sd_bus_process(a11y.get(), nullptr) > 0) {
        }
        sd_bus_wait(a11y.get(), 100'000);
        return std::find(changes.begin(), changes.end(), std::pair{buttonPath, 0}) != changes.end();
    }, 10s);
    EXPECT_TRUE(told) << changes.size() << " changes told";
}

// The button's extents from its parent, the frame, are where it stands in the frame, not on the
// screen: seen with the frame away from the screen's corner, which lies on no monitor.
TEST(AccessibleExtents, TheButtonFromItsParentIsWhereItStandsInTheFrame) {
    setSwitch(true, false);
    XServer server;
    const std::string lowMonitor =
        "DISPLAY=" + server.display() + " xrandr --setmonitor A 1024/270x468/124+0+300 screen >/dev/null";
    ASSERT_EQ(std::system(lowMonitor.c_str()), 0);
    xtest::Utility utility(server);
    utility.waitShown();
    const xtest::ScreenRect frame = server.outerGeometry(utility.frame());
    ASSERT_EQ(frame.y, 300) << utility.said();
    const auto tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    const xtest::ScreenRect button = server.geometry(utility.button());
    EXPECT_EQ(tree[2].extents, button);
    EXPECT_EQ(tree[2].parentExtents,
              (xtest::ScreenRect{button.x - frame.x, button.y - frame.y, button.width, button.height}));
    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(10s), xtest::kRanNormally) << utility.said();
}

std::string pathOf(xcb_window_t window) { return "/org/a11y/atspi/accessible/" + std::to_string(window); }

// A question to one object of a program on the accessibility bus, and its answer: what the
// program sent before it answers has been sent to the asker by then.
void askRoleName(sd_bus* bus, const std::string& program, xcb_window_t object) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, program.c_str(), pathOf(object).c_str(), "org.a11y.atspi.Accessible",
                                     "GetRoleName", &error, &reply, "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (r < 0) throw std::runtime_error("the program did not answer on the accessibility bus");
}

// The focus and window events a screen reader follows, as they come from one program (its
// connection `program`): each line names the object (by `names`) and the event.
class FocusEvents {
public:
    // `roundTrip` asks the program a question on `bus` and returns with its answer.
    FocusEvents(sd_bus* bus, std::string program, std::map<std::string, std::string> names,
                std::function<void()> roundTrip)
        : bus_(bus), program_(std::move(program)), names_(std::move(names)), roundTrip_(std::move(roundTrip)) {
        if (program_.empty()) throw std::runtime_error("the program is not on the accessibility bus");
        const char* const rules[] = {
            "type='signal',interface='org.a11y.atspi.Event.Window'",
            "type='signal',interface='org.a11y.atspi.Event.Focus'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='active'",
        };
        // Installed when the call returns: nothing sent after it is missed.
        for (const char* rule : rules)
            if (sd_bus_add_match(bus, nullptr, rule, &FocusEvents::record, this) < 0)
                throw std::runtime_error(std::string("cannot listen for ") + rule);
    }
    // What the program sent since the last call: a round trip through it on the bus (its answer
    // comes after every event it sent before), then every event that came meanwhile.
    std::vector<std::string> heard() {
        roundTrip_();
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        return std::exchange(heard_, {});
    }

private:
    static int record(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& events = *static_cast<FocusEvents*>(self);
        if (!sd_bus_message_get_sender(m) || events.program_ != sd_bus_message_get_sender(m)) return 0;
        const std::string path = sd_bus_message_get_path(m);
        const auto named = events.names_.find(path);
        std::string line = (named != events.names_.end() ? named->second : path) + " ";
        const std::string member = sd_bus_message_get_member(m);
        const char* detail = nullptr;
        int32_t value = 0;
        if (member == "StateChanged" && sd_bus_message_read(m, "si", &detail, &value) >= 0)
            line += std::string(detail) + "=" + std::to_string(value);
        else
            line += member;
        events.heard_.push_back(line);
        return 0;
    }

    sd_bus* bus_;
    std::string program_;
    std::map<std::string, std::string> names_;  // object path: the name a line gives it
    std::function<void()> roundTrip_;
    std::vector<std::string> heard_;
};

// The focus leaves the window for another program's and comes back: a reader hears the window
// deactivated then activated and the button lose then regain the focus, with the Focus event
// readers follow; the tree says the same each time. No manager runs: the focus goes where the
// test gives it.
TEST(AccessibleFocus, AReaderHearsTheFocusLeaveAndComeBack) {
    setSwitch(true, false);
    XServer server;
    xtest::Utility utility(server);
    utility.waitShown();
    xtest::ForeignWindow other(server, "Another program");
    BusPtr a11y = accessibilityBus();
    ASSERT_TRUE(waitUntil([&] { return onBus(a11y.get(), utility.pid()); }, 10s)) << utility.said();
    const std::string program = connectionOf(a11y.get(), utility.pid());
    FocusEvents events(a11y.get(), program,
                       {{pathOf(utility.frame()), "frame"}, {pathOf(utility.button()), "button"}},
                       [&] { askRoleName(a11y.get(), program, utility.button()); });
    const auto focusOn = [&](xcb_window_t window) {
        xcb_set_input_focus(server.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        return utility.sync();  // it has handled the change of focus
    };
    ASSERT_TRUE(focusOn(utility.frame())) << utility.said();
    events.heard();

    ASSERT_TRUE(focusOn(other.id())) << utility.said();
    EXPECT_EQ(events.heard(), (std::vector<std::string>{"frame Deactivate", "frame active=0", "button focused=0"}));
    auto tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    EXPECT_FALSE(tree[1].has("active"));
    EXPECT_FALSE(tree[2].has("focused"));

    ASSERT_TRUE(focusOn(utility.frame())) << utility.said();
    EXPECT_EQ(events.heard(),
              (std::vector<std::string>{"frame Activate", "frame active=1", "button focused=1", "button Focus"}));
    tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u) << utility.said();
    EXPECT_TRUE(tree[1].has("active"));
    EXPECT_TRUE(tree[2].has("focused"));

    utility.clickCancel();
    EXPECT_EQ(utility.waitExit(10s), xtest::kRanNormally) << utility.said();
}

// The display tells a reader of each move of the focus inside the active window as the layer's
// core tells it (Tab between two buttons): the button that had it loses it, the other gains it.
// The display's driver runs in the test; it answers the reader's round trip while the test
// lets it take its events.
TEST(AccessibleFocus, AMoveInsideTheActiveWindowIsHeard) {
    setSwitch(true, false);
    XServer server;
    auto driver = pm::x11::X11Driver::open(server.display().c_str());
    ASSERT_TRUE(driver && driver->accessibility());
    xtest::EventRecorder sink;
    // The bridge joins the accessibility bus once the session bus has answered, in the loop.
    ASSERT_TRUE(xtest::pumpUntil(*driver, sink, [&] { return driver->accessibility()->connected(); }))
        << "the driver never joined the accessibility bus";
    const HWND frame = driver->createWindow(
        xtest::windowSpec(NULLHANDLE, pm::WidgetKind::Frame, 1, "Two buttons", {0, 0, 240, 80}, true));
    const HWND client =
        driver->createWindow(xtest::windowSpec(frame, pm::WidgetKind::Client, FID_CLIENT, "", {0, 0, 240, 80}, true));
    const HWND first = driver->createWindow(
        xtest::windowSpec(client, pm::WidgetKind::PushButton, 1, "~First", {10, 10, 100, 30}, true));
    const HWND second = driver->createWindow(
        xtest::windowSpec(client, pm::WidgetKind::PushButton, 2, "~Second", {120, 10, 100, 30}, true));
    ASSERT_TRUE(frame && client && first && second);
    driver->focusMoved(frame, first);
    // Mapped once the program waits, as the core's loop does.
    ASSERT_TRUE(xtest::pumpUntil(*driver, sink, [&] { return server.viewable(frame); }));
    xcb_set_input_focus(server.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
    server.sync();

    BusPtr a11y = accessibilityBus();
    const std::string program = driver->accessibility()->uniqueName();
    FocusEvents events(a11y.get(), program, {{pathOf(first), "first"}, {pathOf(second), "second"}}, [&] {
        std::atomic<bool> answered = false;
        std::thread asker([&] {
            askRoleName(a11y.get(), program, first);
            answered = true;
        });
        const bool pumped = xtest::pumpUntil(*driver, sink, [&] { return answered.load(); });
        asker.join();
        ASSERT_TRUE(pumped) << "the driver did not answer";
    });
    events.heard();  // the frame's gain of the focus, whenever the driver took it

    driver->focusMoved(frame, second);
    EXPECT_EQ(events.heard(), (std::vector<std::string>{"first focused=0", "second focused=1", "second Focus"}));
    driver->focusMoved(frame, first);
    EXPECT_EQ(events.heard(), (std::vector<std::string>{"second focused=0", "first focused=1", "first Focus"}));
}

TEST_F(Accessibility, OffMeansNoConnectionUntilItTurnsOn) {
    setSwitch(false, false);
    xtest::Utility utility(server);
    utility.waitShown();
    BusPtr a11y = accessibilityBus();
    // The switch is read before the window is made: a utility that would connect has by now.
    EXPECT_FALSE(onBus(a11y.get(), utility.pid()));
    EXPECT_TRUE(readTree(utility.pid()).empty());
    // Turned on while it waits, it joins.
    setSwitch(false, true);
    EXPECT_TRUE(waitUntil([&] { return onBus(a11y.get(), utility.pid()); }, 10s)) << utility.said();
    const auto tree = readTree(utility.pid());
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[1].name, "Orvalent Auto Receive");
    // And off again, it leaves.
    setSwitch(false, false);
    EXPECT_TRUE(waitUntil([&] { return !onBus(a11y.get(), utility.pid()); }, 10s)) << utility.said();
    EXPECT_TRUE(utility.running());
}

}  // namespace
