// desktop.cpp - starting each desktop of the matrix, finding its display, and waiting until its
// window manager takes new windows.
#include "tests/matrix/desktop.h"

#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace matrix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The user the compositors that refuse to run as root run as; made when missing.
constexpr const char* kUnprivilegedUser = "vesk2-matrix";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent of a process, or 0 when it is gone.
pid_t parentOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold spaces: the fields that follow start after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
    return parent;
}

// Whether a process has ended: gone, or a zombie its parent has not reaped yet.
bool ended(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Whether `pid` is one of `ancestors` or a descendant of one.
bool startedBy(pid_t pid, const std::vector<pid_t>& ancestors) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parentOf(pid))
        if (std::ranges::find(ancestors, pid) != ancestors.end()) return true;
    return false;
}

std::vector<std::string> commandLineOf(pid_t pid) {
    const std::string raw = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (size_t start = 0; start < raw.size();) {
        const size_t end = raw.find('\0', start);
        args.push_back(raw.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

// The X displays whose lock file names a process of ours (the compositor that reserved the
// display, or the XWayland it started), lowest first: a compositor that reserves two displays
// gives programs the first.
std::vector<int> displaysOf(const std::vector<pid_t>& ours) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        int number = -1;
        if (std::sscanf(name.c_str(), ".X%d-lock", &number) != 1 || name != ".X" + std::to_string(number) + "-lock")
            continue;
        const pid_t owner = std::atoi(readFile(entry.path()).c_str());
        if (owner > 0 && startedBy(owner, ours)) found.push_back(number);
    }
    std::ranges::sort(found);
    return found;
}

// The authority file the X server of `display` was given (-auth), "" when none.
std::string authorityOf(const std::string& display) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        const auto args = commandLineOf(pid);
        if (args.empty() || fs::path(args[0]).filename() != "Xwayland") continue;
        if (std::ranges::find(args, display) == args.end()) continue;
        const auto auth = std::ranges::find(args, "-auth");
        if (auth != args.end() && auth + 1 != args.end()) return *(auth + 1);
    }
    return {};
}

struct Account {
    uid_t uid;
    gid_t gid;
};

Account unprivilegedAccount() {
    if (!getpwnam(kUnprivilegedUser)) {
        const std::string make = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                                 kUnprivilegedUser + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0 || !getpwnam(kUnprivilegedUser))
            throw std::runtime_error(std::string("cannot make the unprivileged user ") + kUnprivilegedUser);
    }
    const passwd* user = getpwnam(kUnprivilegedUser);
    return {user->pw_uid, user->pw_gid};
}

// The root window's event masks of all clients hold SubstructureRedirect: a manager runs.
bool redirected(xtest::XServer& server) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a{
        xcb_get_window_attributes_reply(server.connection(),
                                        xcb_get_window_attributes(server.connection(), server.root()), nullptr),
        &std::free};
    return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

}  // namespace

const std::vector<DesktopSpec>& desktops() {
    static const std::vector<DesktopSpec> all{
        {"openbox", "openbox"},
        {"fluxbox", "fluxbox"},
        {"icewm", "icewm"},
        {"xfwm4", "xfwm4"},
        {"i3", "i3-wm", Session::Xvfb, Placement::Its_own, false},
        {"awesome", "awesome"},
        {"twm", "twm"},
        {"metacity", "metacity"},
        {"marco", "marco"},
        {"mutter", "mutter"},
        {"jwm", "jwm"},
        {"fvwm", "fvwm"},
        {.name = "kwin_x11", .package = "kwin-x11", .minimumClientHeight = 41},
        // Managers that tell no decorations: cwm gives the window an X border and no frame,
        // 9wm and ctwm reparent it into a frame.
        {"cwm", "cwm"},
        {"9wm", "9wm"},
        {.name = "ctwm", .package = "ctwm", .minimumClientHeight = 30},
        // Weston places windows itself, does not iconify them, and tells no decorations.
        // Its headless back end has no input devices: its seat has no keyboard.
        {.name = "weston",
         .package = "weston",
         .session = Session::Wayland,
         .placement = Placement::Its_own,
         .iconifies = false,
         .keyboard = false,
         .tellsDecorations = false},
        // The same weston with a seat: its X11 back end on a hidden Xvfb of its own brings a
        // keyboard, so it gives windows the focus as on a desktop.
        {.name = "weston_x11",
         .package = "weston",
         .session = Session::Wayland,
         .placement = Placement::Its_own,
         .iconifies = false,
         .tellsDecorations = false},
        {"sway", "sway", Session::Wayland, Placement::Its_own, false},
        {"mutter_wayland", "mutter", Session::Wayland},
        {"kwin_wayland", "kwin-wayland", Session::Wayland},
    };
    return all;
}

const DesktopSpec& desktopNamed(const std::string& name) {
    for (const auto& spec : desktops())
        if (spec.name == name) return spec;
    throw std::runtime_error("no desktop named " + name);
}

std::string packageVersion(const std::string& package) {
    const std::string command = "dpkg-query -W -f='${Status}|${Version}' " + package + " 2>/dev/null";
    std::unique_ptr<FILE, decltype(&pclose)> pipe{popen(command.c_str(), "r"), pclose};
    if (!pipe) return {};
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe.get());
    const std::string text(buffer, n);
    if (text.find("install ok installed|") != 0) return {};
    return text.substr(text.find('|') + 1);
}

Desktop::Desktop(const DesktopSpec& spec) : spec_(spec) {
    char pattern[] = "/tmp/vesk2-matrix-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the desktop");
    dir_ = pattern;
    try {
        if (packageVersion(spec.package).empty())
            fail("the package " + spec.package + " is not installed (scripts/ensure-deps matrix installs it)");
        if (spec.session == Session::Xvfb)
            startXvfbManager();
        else
            startCompositor();
        waitManagerReady(30s);
    } catch (...) {
        stop();
        throw;
    }
}

Desktop::~Desktop() { stop(); }

void Desktop::stop() {
    // Programs first lose their server, then the desktop ends, newest process first; SIGTERM
    // lets a compositor remove its display's lock and socket.
    server_.reset();
    for (auto group = groups_.rbegin(); group != groups_.rend(); ++group) {
        kill(-*group, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        int status = 0;
        while (waitpid(*group, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        kill(-*group, SIGKILL);
        waitpid(*group, &status, WNOHANG);
    }
    groups_.clear();
    // What a manager started in a session of its own (i3's helpers, wlroots' XWayland) is out
    // of those groups, but carries the desktop's mark in its environment.
    for (const pid_t pid : markedProcesses()) kill(pid, SIGKILL);
    // A compositor ended before it removed its display's lock leaves it behind.
    for (const int number : displays_) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const pid_t owner = std::atoi(readFile(lock).c_str());
        if (owner > 0 && xtest::waitUntil([&] { return ended(owner); }, 2s)) {
            unlink(lock.c_str());
            unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        }
    }
    displays_.clear();
    xserver_.reset();
    if (!xauthority_.empty()) unsetenv("XAUTHORITY");
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    dir_.clear();
}

std::string Desktop::marker() const { return "VESK2_MATRIX_DESKTOP=" + dir_; }

std::vector<pid_t> Desktop::markedProcesses() const {
    std::vector<pid_t> marked;
    const std::string mark = marker();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        const std::string environment = readFile(entry.path() / "environ");
        for (size_t start = 0; start < environment.size();) {
            const size_t end = std::min(environment.find('\0', start), environment.size());
            if (environment.compare(start, end - start, mark) == 0) {
                marked.push_back(pid);
                break;
            }
            start = end + 1;
        }
    }
    return marked;
}

std::string Desktop::log() const {
    const std::string text = readFile(dir_ + "/log");
    // The end says why a start failed; the whole of a chatty manager's start-up would not.
    constexpr size_t kTail = 3000;
    return text.size() > kTail ? "..." + text.substr(text.size() - kTail) : text;
}

void Desktop::fail(const std::string& what) const {
    throw std::runtime_error(spec_.name + ": " + what + (dir_.empty() ? "" : "\n--- its output:\n" + log()));
}

pid_t Desktop::launch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& user) {
    const int logFd = open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) fail("cannot write its log");
    std::optional<Account> account;
    if (!user.empty() && getuid() == 0) account = unprivilegedAccount();
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!env.contains(key) && key != "DISPLAY" && key != "WAYLAND_DISPLAY") envText.push_back(entry);
    }
    for (const auto& [key, value] : env) envText.push_back(key + "=" + value);
    envText.push_back(marker());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(logFd);
        fail("fork failed");
    }
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) {
            std::fprintf(stderr, "cannot become %s\n", kUnprivilegedUser);
            _exit(126);
        }
        execvpe(argp[0], argp.data(), envp.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argp[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    close(logFd);
    groups_.push_back(pid);
    return pid;
}

void Desktop::startXvfbManager() {
    xserver_ = std::make_unique<xtest::XServer>();
    display_ = xserver_->display();
    server_ = std::make_unique<xtest::XServer>(xtest::ExistingServer{display_});
    const std::map<std::string, std::string> env{{"DISPLAY", display_}, {"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_},
                                                 {"XDG_CONFIG_HOME", dir_ + "/config"}};
    // Managers that keep settings through a session bus get one of their own.
    const std::vector<std::string> session{"dbus-run-session", "--"};
    auto withSession = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), session.begin(), session.end());
        return argv;
    };
    const std::string& name = spec_.name;
    std::vector<std::string> argv;
    if (name == "openbox") argv = {"openbox", "--sm-disable"};
    else if (name == "fluxbox") argv = {"fluxbox"};
    else if (name == "icewm") argv = {"icewm"};
    else if (name == "xfwm4") argv = withSession({"xfwm4"});
    else if (name == "i3") {
        // The system's configuration, as the user's: with none of its own, i3 also starts a
        // first-run wizard that asks which modifier key to use.
        fs::create_directories(dir_ + "/config/i3");
        std::error_code error;
        fs::copy_file("/etc/i3/config", dir_ + "/config/i3/config", error);
        if (error) fail("cannot copy /etc/i3/config: " + error.message());
        argv = {"i3"};
    }
    else if (name == "awesome") argv = {"awesome"};
    else if (name == "twm") {
        // By default twm lets the user place each new window with the pointer, holding the
        // server meanwhile; told to take the place a program asks for, it places the utility.
        // Its own fonts are core fonts this server lacks: "fixed" is built in.
        std::ofstream(dir_ + "/.twmrc") << "UsePPosition \"on\"\n"
                                           "TitleFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                                           "ResizeFont \"fixed\"\nIconManagerFont \"fixed\"\n";
        argv = {"twm"};
    }
    else if (name == "metacity") argv = withSession({"metacity", "--replace"});
    else if (name == "marco") argv = withSession({"marco", "--replace"});
    else if (name == "mutter") argv = withSession({"mutter", "--x11", "--replace"});
    else if (name == "jwm") argv = {"jwm"};
    else if (name == "fvwm") argv = {"fvwm"};
    else if (name == "kwin_x11") argv = withSession({"kwin_x11", "--replace"});
    else if (name == "cwm") argv = {"cwm"};
    else if (name == "9wm") argv = {"9wm"};
    else if (name == "ctwm") argv = {"ctwm", "-W"};
    else fail("no command to start it on Xvfb");
    auto withPlatform = env;
    withPlatform["QT_QPA_PLATFORM"] = "xcb";
    launch(argv, withPlatform);
}

void Desktop::startCompositor() {
    chmod(dir_.c_str(), 0700);
    std::map<std::string, std::string> env{{"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_},
                                           {"XDG_CONFIG_HOME", dir_ + "/config"}};
    const std::string socket = "wayland-vesk2-matrix";
    const std::string& name = spec_.name;
    std::string user;
    std::vector<std::string> argv;
    if (name == "weston") {
        argv = {"weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + socket};
    } else if (name == "weston_x11") {
        xserver_ = std::make_unique<xtest::XServer>(xtest::ServerOptions{.width = 1280, .height = 1024});
        env["DISPLAY"] = xserver_->display();
        argv = {"weston", "--backend=x11-backend.so", "--width=1024", "--height=768", "--xwayland",
                "--socket=" + socket};
    } else if (name == "sway") {
        // sway refuses to run as root; its folder and configuration become its user's.
        std::ofstream(dir_ + "/sway.conf") << "xwayland force\n";
        env["WLR_BACKENDS"] = "headless";
        env["WLR_LIBINPUT_NO_DEVICES"] = "1";
        env["WAYLAND_DISPLAY"] = socket;
        argv = {"sway", "-c", dir_ + "/sway.conf"};
        if (getuid() == 0) {
            user = kUnprivilegedUser;
            const Account account = unprivilegedAccount();
            for (const auto& entry : fs::recursive_directory_iterator(dir_))
                if (lchown(entry.path().c_str(), account.uid, account.gid) != 0) fail("cannot hand its files over");
            if (chown(dir_.c_str(), account.uid, account.gid) != 0) fail("cannot hand its folder over");
        }
    } else if (name == "mutter_wayland") {
        argv = {"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor", "1024x768",
                "--wayland-display=" + socket};
    } else if (name == "kwin_wayland") {
        // The installed binary carries a file capability (cap_sys_resource) that a container
        // may refuse to exec ("Operation not permitted"); a copy has none and runs the same.
        const std::string copy = dir_ + "/kwin_wayland";
        std::error_code error;
        fs::copy_file("/usr/bin/kwin_wayland", copy, error);
        if (error) fail("cannot copy kwin_wayland: " + error.message());
        argv = {"dbus-run-session", "--", copy, "--virtual", "--xwayland", "--socket", socket};
        env["QT_QPA_PLATFORM"] = "wayland";
    } else {
        fail("no command to start it as a Wayland compositor");
    }
    launch(argv, env, user);

    // Its XWayland display: the lock file that names a process of ours (not the hidden Xvfb,
    // which is the test's own child). wlroots' XWayland leaves our process tree, but sway
    // itself writes the lock.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<int> displays;
    while ((displays = displaysOf(groups_)).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) fail("opened no XWayland display within 30 s");
        int status = 0;
        if (waitpid(groups_.front(), &status, WNOHANG) == groups_.front()) {
            groups_.clear();
            fail("ended before it opened an XWayland display");
        }
        std::this_thread::sleep_for(20ms);
    }
    displays_ = displays;
    display_ = ":" + std::to_string(displays.front());
    // XWayland may start only when the first client knocks: knock until it answers. One of
    // another user lets only that user in, until that user lets root in.
    while (!server_) {
        if (std::chrono::steady_clock::now() >= deadline) fail("its XWayland on " + display_ + " did not answer");
        if (!user.empty()) {
            const pid_t xhost = launch({"xhost", "+si:localuser:root"}, {{"DISPLAY", display_}, {"HOME", dir_}}, user);
            int status = 0;
            waitpid(xhost, &status, 0);
            groups_.pop_back();
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
        }
        xauthority_ = authorityOf(display_);
        if (!xauthority_.empty()) setenv("XAUTHORITY", xauthority_.c_str(), 1);
        try {
            server_ = std::make_unique<xtest::XServer>(xtest::ExistingServer{display_});
        } catch (const std::exception&) {
            std::this_thread::sleep_for(50ms);
        }
    }
}

void Desktop::waitManagerReady(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    auto alive = [&] {
        int status = 0;
        return groups_.empty() || waitpid(groups_.front(), &status, WNOHANG) == 0;
    };
    if (!xtest::waitUntil([&] { return !alive() || redirected(*server_); }, left()) || !alive())
        fail(alive() ? "took no control of the screen within the time" : "ended while starting");
    // Selecting SubstructureRedirect comes early in a manager's start-up, and some managers
    // then drop the requests that came meanwhile. A manager takes windows once it gives one
    // WM_STATE: a probe window is mapped (again while no answer comes), waited for, destroyed.
    xcb_connection_t* c = server_->connection();
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, server_->root(), 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string title = "matrix probe";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // A place the user chose (USPosition, USSize): no manager asks the user to place it.
    const uint32_t hints[18] = {1 | 2, 0, 0, 64, 64};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    auto lastMapped = std::chrono::steady_clock::time_point{};
    const bool managed = xtest::waitUntil(
        [&] {
            if (!alive() || !server_->property32(probe, "WM_STATE").empty()) return true;
            if (std::chrono::steady_clock::now() - lastMapped > 250ms) {
                xcb_unmap_window(c, probe);
                xcb_map_window(c, probe);
                server_->sync();
                lastMapped = std::chrono::steady_clock::now();
            }
            return false;
        },
        left());
    xcb_destroy_window(c, probe);
    server_->sync();
    if (!managed || !alive()) fail(alive() ? "did not manage a new window within the time" : "ended while starting");
}

}  // namespace matrix
