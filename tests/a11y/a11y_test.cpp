// The utility as a screen reader meets it: AT-SPI on a private session bus with the
// accessibility bus launcher and registry, the utility a real process on Xvfb with openbox.
//
// The whole program runs under dbus-run-session (see CMakeLists.txt): one session bus, one
// launcher, its switch set by each test. The tree is read with pyatspi, the library screen
// readers read with; the buses are watched directly with sd-bus.
#include "tests/support/utility_run.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

// The connections to the accessibility bus now, by unique name, with their processes: one
// round trip per connection.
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

std::vector<pid_t> processesOn(sd_bus* bus) {
    std::vector<pid_t> pids;
    for (const auto& [name, pid] : connectionsOn(bus)) pids.push_back(pid);
    return pids;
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

bool onBus(sd_bus* bus, pid_t pid) {
    const auto pids = processesOn(bus);
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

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
        if (fields.size() != 6) throw std::runtime_error("the reader wrote: " + line);
        Listed node{std::stoi(fields[0]), fields[1], fields[2], {}, {}, fields[5]};
        for (const std::string& state : split(fields[3], ' ')) node.states.insert(state);
        if (fields[4] != "-") {
            std::istringstream in(fields[4]);
            xtest::ScreenRect rect;
            in >> rect.x >> rect.y >> rect.width >> rect.height;
            node.extents = rect;
        }
        tree.push_back(node);
    }
    return tree;
}

class Accessibility : public testing::Test {
protected:
    XServer server{{.windowManager = true}};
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
