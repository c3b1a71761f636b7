// desktop.cpp - starting any desktop of the table, finding its display, waiting until its
// window manager takes new windows, and stopping all it started.
#include "tools/xdesktop/desktop.h"

#include "pm/x11/xcb_ptr.h"
#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <cairo.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

namespace xtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The user the compositors that refuse to run as root run as; made when missing.
constexpr const char* kUnprivilegedUser = "vesk2-matrix";
// The name of the Wayland socket a compositor opens in its runtime folder.
constexpr const char* kSocket = "wayland-vesk2-desktop";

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

// Whether the environment of a process holds the entry `mark`.
bool carriesMark(pid_t pid, const std::string& mark) {
    const std::string environment = readFile("/proc/" + std::to_string(pid) + "/environ");
    for (size_t start = 0; start < environment.size();) {
        const size_t end = std::min(environment.find('\0', start), environment.size());
        if (environment.compare(start, end - start, mark) == 0) return true;
        start = end + 1;
    }
    return false;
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

}  // namespace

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


Desktop::Desktop(const DesktopSpec& spec) : spec_(spec) { start(); }

Desktop::Desktop(const DesktopSpec& spec, XServer& onServer) : spec_(spec), server_(&onServer) {
    if (spec.session != Session::Xvfb) throw std::runtime_error(spec.name + " is no manager for an X server of ours");
    start();
    onServer.manager_ = this;
}

Desktop::~Desktop() {
    leaveServer();
    stop();
}

void Desktop::leaveServer() {
    if (!xvfb_ && server_ && server_->manager_ == this) server_->manager_ = nullptr;
}

void Desktop::start() {
    char pattern[] = "/tmp/vesk2-desktop-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the desktop");
    dir_ = pattern;
    try {
        if (packageVersion(spec_.package).empty())
            fail("the package " + spec_.package + " is not installed (scripts/ensure-deps matrix installs it)");
        chmod(dir_.c_str(), 0700);
        writeFiles();
        std::map<std::string, std::string> env{{"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_},
                                               {"XDG_CONFIG_HOME", dir_ + "/config"}};
        for (const auto& [key, value] : spec_.environment) env[key] = expand(value);
        if (spec_.unprivileged && getuid() == 0) {
            user_ = kUnprivilegedUser;
            const Account account = unprivilegedAccount();
            for (const auto& entry : fs::recursive_directory_iterator(dir_))
                if (lchown(entry.path().c_str(), account.uid, account.gid) != 0) fail("cannot hand its files over");
            if (chown(dir_.c_str(), account.uid, account.gid) != 0) fail("cannot hand its folder over");
        }
        if (spec_.session == Session::Xvfb) {
            if (!server_) {
                xvfb_ = std::make_unique<XServer>();
                server_ = xvfb_.get();
            }
            display_ = server_->display();
            env["DISPLAY"] = display_;
            env_ = env;
            launch(spec_.command, env, user_);
        } else {
            startCompositor(env, user_);
        }
        if (const std::string missing = waitManaging(*server_, [&] { return managerAlive(); }, 30s); !missing.empty())
            fail(managerAlive() ? missing : "ended while starting");
    } catch (...) {
        stop();
        throw;
    }
}

std::string Desktop::expand(const std::string& text) const {
    std::string result = text;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{dir}", dir_}, {"{socket}", kSocket}})
        for (size_t at; (at = result.find(name)) != std::string::npos;) result.replace(at, name.size(), value);
    return result;
}

void Desktop::writeFiles() {
    for (const DesktopFile& file : spec_.files) {
        const fs::path path = fs::path(dir_) / file.path;
        fs::create_directories(path.parent_path());
        if (!file.copiedFrom.empty()) {
            std::error_code error;
            fs::copy_file(file.copiedFrom, path, error);
            if (error) fail("cannot copy " + file.copiedFrom + ": " + error.message());
        } else if (!(std::ofstream(path) << file.text)) {
            fail("cannot write " + path.string());
        }
    }
}

void Desktop::stop() {
    // The test's connection to a compositor's server goes first, then the desktop ends, newest
    // process first; SIGTERM lets a compositor remove its display's lock and socket.
    connection_.reset();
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
    if (!dir_.empty())
        for (const pid_t pid : markedProcesses()) kill(pid, SIGKILL);
    // A compositor ended before it removed its display's lock leaves it behind.
    for (const int number : displays_) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const pid_t owner = std::atoi(readFile(lock).c_str());
        if (owner > 0 && waitUntil([&] { return ended(owner); }, 2s)) {
            unlink(lock.c_str());
            unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        }
    }
    displays_.clear();
    xvfb_.reset();
    server_ = nullptr;
    if (!xauthority_.empty()) unsetenv("XAUTHORITY");
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    dir_.clear();
}

bool Desktop::managerAlive() {
    if (groups_.empty() || managerStatus_) return false;
    int status = 0;
    if (waitpid(groups_.front(), &status, WNOHANG) != groups_.front()) return true;
    managerStatus_ = status;
    return false;
}

void Desktop::killManager() {
    leaveServer();
    if (groups_.empty()) return;
    kill(-groups_.front(), SIGKILL);
    int status = 0;
    if (!managerStatus_ && waitpid(groups_.front(), &status, 0) == groups_.front()) managerStatus_ = status;
}

std::string Desktop::marker() const { return "VESK2_DESKTOP=" + dir_; }

std::vector<pid_t> Desktop::markedProcesses() const {
    std::vector<pid_t> marked;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid > 0 && carriesMark(pid, marker())) marked.push_back(pid);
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
    std::vector<std::string> args;
    for (const auto& a : argv) args.push_back(expand(a));
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    const std::string folder = env.contains("PWD") ? env.at("PWD") : dir_;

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
        if (chdir(folder.c_str()) != 0) _exit(126);
        execvpe(argp[0], argp.data(), envp.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argp[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    close(logFd);
    groups_.push_back(pid);
    return pid;
}

void Desktop::startCompositor(std::map<std::string, std::string> env, const std::string& user) {
    if (spec_.hostScreen) {
        xvfb_ = std::make_unique<XServer>(ServerOptions{.width = spec_.hostScreen->first,
                                                        .height = spec_.hostScreen->second});
        env["DISPLAY"] = xvfb_->display();
    }
    env_ = env;
    launch(spec_.command, env, user);

    // Its XWayland display: the lock file that names a process of ours (not the hidden Xvfb,
    // which is the test's own child). wlroots' XWayland leaves our process tree, but sway
    // itself writes the lock.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((displays_ = displaysOf(groups_)).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) fail("opened no XWayland display within 30 s");
        if (!managerAlive()) fail("ended before it opened an XWayland display");
        std::this_thread::sleep_for(20ms);
    }
    // XWayland may start only when the first client knocks: knock until it answers. One of
    // another user lets only that user in, until that user lets root in. A display whose lock
    // names a process of ours may still be another's: a lock left behind by a server that was
    // killed names a process id the system may since have given to one of ours, and X servers
    // of other file systems on this machine share the abstract sockets. The server that
    // answers must be ours: the process that listens on the socket is one we started.
    size_t candidate = 0;
    std::string foreign;
    while (!connection_) {
        if (const auto now = displaysOf(groups_); !now.empty()) displays_ = now;
        display_ = ":" + std::to_string(displays_.at(candidate % displays_.size()));
        if (std::chrono::steady_clock::now() >= deadline)
            fail("its XWayland on " + display_ + " did not answer" +
                 (foreign.empty() ? "" : " (" + foreign + " was answered by a server not of this desktop)"));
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
            auto connection = std::make_unique<XServer>(ExistingServer{display_});
            ucred peer{};
            socklen_t length = sizeof peer;
            const bool known = getsockopt(xcb_get_file_descriptor(connection->connection()), SOL_SOCKET, SO_PEERCRED,
                                          &peer, &length) == 0;
            if (known && peer.pid > 0 && (startedBy(peer.pid, groups_) || carriesMark(peer.pid, marker()))) {
                connection_ = std::move(connection);
            } else {
                foreign = display_;
                ++candidate;
            }
        } catch (const std::exception&) {
            std::this_thread::sleep_for(50ms);
        }
    }
    server_ = connection_.get();
}

// How long a manager is given to drop a destroyed window from its client list.
constexpr std::chrono::milliseconds kListGrace{2000};

std::string waitManaging(XServer& server, const std::function<bool()>& alive, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    xcb_connection_t* c = server.connection();
    // First the manager takes control of the screen (a compositor's X window manager may
    // connect only after its X server has started for us): a probe mapped before that may be
    // left alone by a manager that adopts the windows it finds only at its start.
    const auto redirected = [&] {
        pm::x11::XcbPtr<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, server.root()), nullptr)};
        return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    };
    if (!waitUntil([&] { return !alive() || redirected(); }, left()) || !alive())
        return alive() ? "took no control of the screen (SubstructureRedirect) within the time" : "ended";
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, server.root(), 0, 0, 64, 64, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string title = "desktop probe";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // A place the user chose (USPosition, USSize): no manager asks the user to place it.
    const uint32_t hints[18] = {1 | 2, 0, 0, 64, 64};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    auto lastMapped = std::chrono::steady_clock::time_point{};
    const bool managed = waitUntil(
        [&] {
            if (!alive() || !server.property32(probe, "WM_STATE").empty()) return true;
            if (std::chrono::steady_clock::now() - lastMapped > 250ms) {
                xcb_unmap_window(c, probe);
                xcb_map_window(c, probe);
                server.sync();
                lastMapped = std::chrono::steady_clock::now();
            }
            return false;
        },
        left());
    // The probe goes, and the manager lets go of it: its frame ends and its client list (if it
    // keeps one) drops it, so that no test meets it later. cwm leaves a destroyed window in its
    // list until the list next changes: after a while its frame's end is enough, since a window
    // that no longer exists is never read.
    const xcb_window_t frame = server.outerWindow(probe);
    xcb_destroy_window(c, probe);
    server.sync();
    const auto frameGone = [&] { return frame == probe || server.parent(frame) == XCB_WINDOW_NONE; };
    const auto listDropped = [&] {
        const auto listed = server.clientList();
        return std::ranges::find(listed, probe) == listed.end();
    };
    const bool released =
        waitUntil([&] { return !alive() || (frameGone() && listDropped()); }, std::min(left(), kListGrace)) ||
        waitUntil([&] { return !alive() || frameGone(); }, left());
    if (!alive()) return "ended";
    if (!managed) return "did not manage a new window (WM_STATE) within the time";
    if (!released) return "did not let a destroyed window go (its frame stays) within the time";
    return {};
}

void Desktop::savePicture(const std::string& path, const ScreenRect& area, xcb_window_t window) {
    switch (spec_.pictureSource()) {
    case PictureSource::Screen: server_->saveScreenshot(path, area); return;
    case PictureSource::Window: server_->saveWindowShot(path, window); return;
    case PictureSource::Compositor: break;
    }
    // The compositor's screenshot tool, in an empty folder of its own: the picture is the one
    // PNG file it leaves there (given as "{out}" to a tool that asks for a name).
    const fs::path folder = fs::path(dir_) / "screenshot";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    if (!user_.empty()) {
        const Account account = unprivilegedAccount();
        if (chown(folder.c_str(), account.uid, account.gid) != 0) fail("cannot hand the screenshot folder over");
    }
    // The compositor's socket in its runtime folder: the one it was told to open, or the one it
    // chose (sway picks its own name).
    auto env = env_;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.is_socket() && entry.path().filename().string().starts_with("wayland-"))
            env["WAYLAND_DISPLAY"] = entry.path().filename().string();
    env["PWD"] = folder.string();
    std::vector<std::string> command;
    for (const auto& arg : spec_.screenshot) command.push_back(arg == "{out}" ? (folder / "shot.png").string() : arg);
    const pid_t tool = launch(command, env, user_);
    groups_.pop_back();
    int status = 0;
    if (!waitUntil([&] { return waitpid(tool, &status, WNOHANG) == tool; }, 10s)) {
        kill(tool, SIGKILL);
        waitpid(tool, &status, 0);
        fail("its screenshot tool did not end");
    }
    std::string shot;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") shot = entry.path().string();
    if (shot.empty()) fail("its screenshot tool wrote no picture (status " + std::to_string(status) + ")");
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    Surface whole{cairo_image_surface_create_from_png(shot.c_str()), cairo_surface_destroy};
    if (cairo_surface_status(whole.get()) != CAIRO_STATUS_SUCCESS) fail("its screenshot is no PNG: " + shot);
    Surface part{cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.width, area.height), cairo_surface_destroy};
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr{cairo_create(part.get()), cairo_destroy};
    cairo_set_source_surface(cr.get(), whole.get(), -area.x, -area.y);
    cairo_paint(cr.get());
    cr.reset();
    if (cairo_surface_write_to_png(part.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) fail("cannot write " + path);
}

}  // namespace xtest
