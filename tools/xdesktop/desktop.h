// desktop.h - a desktop to run programs on: a window manager on a private Xvfb, or a headless
// Wayland compositor with its XWayland. Each desktop is one row of a table (desktops.cpp); one
// launcher starts any row, and one check tells when its manager takes windows.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

enum class Session {
    Xvfb,     // a window manager on a private Xvfb
    Wayland,  // a headless Wayland compositor; the programs run on the XWayland it opens
};

// Where a manager puts a window that asks for a place of its own.
enum class Placement {
    Asked,    // where the program asked: the work area's corner for (0, 0)
    Its_own,  // tiling managers place floating windows themselves: only the size holds
};

// Where a picture of a window shows what the user sees.
enum class PictureSource {
    Screen,      // the X screen holds it (Xvfb): read from there, decorations included
    Compositor,  // only the compositor has it: its own screenshot, cut to the window
    Window,      // the window's own contents, without decorations (no screenshot tool)
};

// A file the desktop finds in its own folder before it starts.
struct DesktopFile {
    std::string path;        // under the desktop's folder
    std::string text;        // what it holds, unless
    std::string copiedFrom;  // it is a copy of this file (mode included)
};

// One desktop. In `command` and `environment`, "{dir}" stands for the desktop's own folder (its
// HOME, XDG_RUNTIME_DIR and, under config/, XDG_CONFIG_HOME) and "{socket}" for the name of the
// Wayland socket a compositor opens.
struct DesktopSpec {
    std::string name;     // as tests and the picture name it
    std::string package;  // the Debian package that brings the manager
    std::vector<std::string> command;
    std::vector<DesktopFile> files;
    std::map<std::string, std::string> environment;  // beyond HOME, XDG_*, DISPLAY
    Session session = Session::Xvfb;
    // It refuses to run as root: as root it runs as an unprivileged user of its own, which then
    // owns the desktop's folder.
    bool unprivileged = false;
    // A compositor whose X11 back end draws into a hidden Xvfb of this size (its DISPLAY).
    std::optional<std::pair<int, int>> hostScreen;
    // A command that writes a PNG of the compositor's whole output to the path given after it,
    // run as the compositor's user with its environment; empty when there is none.
    std::vector<std::string> screenshot;

    // What a program sees of it.
    Placement placement = Placement::Asked;
    bool iconifies = true;  // whether the manager honours a program's iconify request
    bool keyboard = true;   // whether it has a keyboard, and so gives windows the input focus
    // Whether the manager tells what its decorations are (published, or its reparenting frame).
    // One that tells nothing and draws its frame with a shadow (weston) leaves the program
    // only its own window to size: the client area is then 240 x 80.
    bool tellsDecorations = true;
    // The least client height the manager allows: kwin-x11 with breeze keeps a client area at
    // least as tall as its 41 px title bar. The outer frame is then that much taller than asked.
    int minimumClientHeight = 0;

    PictureSource pictureSource() const;
};

// Every desktop, in the order the matrix's picture shows them.
const std::vector<DesktopSpec>& desktops();
const DesktopSpec& desktopNamed(const std::string& name);

// A running desktop: its display server, its manager, and what they wrote, for messages.
class Desktop {
public:
    // Starts the desktop (its own Xvfb, or the compositor) and waits until its manager takes
    // new windows. Throws std::runtime_error saying what did not start and what the manager wrote.
    explicit Desktop(const DesktopSpec& spec);
    // Starts the manager of an Xvfb row on an X server the caller has, and waits the same way.
    Desktop(const DesktopSpec& spec, XServer& onServer);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const DesktopSpec& spec() const { return spec_; }
    const std::string& display() const { return display_; }
    // A connection of the test's own to the desktop's X server.
    XServer& server() const { return *server_; }
    // What the manager (and its compositor) wrote so far, its last lines.
    std::string log() const;
    // Whether the manager still runs: a test checks it at its end, since a manager that crashed
    // under the test makes what the test saw worth nothing.
    bool managerAlive();
    // Kills the manager at once, as a crash would: its frames go, the server reparents the
    // managed windows back to the root, and the root keeps the manager's stale properties.
    void killManager();
    // Saves a picture of `area` of what the user sees, from where the row says it shows
    // (`window` for a picture of the window's own contents). Throws std::runtime_error.
    void savePicture(const std::string& path, const ScreenRect& area, xcb_window_t window);

private:
    void start();
    // A manager started on the caller's server tells it that it no longer runs there.
    void leaveServer();
    void stop();
    void writeFiles();
    void startCompositor(std::map<std::string, std::string> env, const std::string& user);
    // Starts `argv` in a process group of its own, as `user` when not empty, with the given
    // environment added, its output into the desktop's log.
    pid_t launch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& user = {});
    std::string expand(const std::string& text) const;
    [[noreturn]] void fail(const std::string& what) const;
    // The environment entry every process of this desktop carries, and the processes that do.
    std::string marker() const;
    std::vector<pid_t> markedProcesses() const;

    DesktopSpec spec_;
    std::string dir_;  // the desktop's own folder: HOME, runtime folder, configuration, log
    std::string display_;
    std::string user_;        // the user the manager runs as, when not the test's
    std::string xauthority_;  // set as XAUTHORITY while the desktop runs, when its server asks for one
    std::map<std::string, std::string> env_;   // what the manager was started with
    std::unique_ptr<XServer> xvfb_;            // the Xvfb of a manager on Xvfb, or a compositor's host
    std::unique_ptr<XServer> connection_;      // the test's connection to a compositor's XWayland
    XServer* server_ = nullptr;                // the test's connection to the programs' X server
    std::vector<pid_t> groups_;  // process groups started here, stopped last first
    std::optional<int> managerStatus_;  // how the manager ended, once it did
    std::vector<int> displays_;  // the X displays a compositor of ours reserved
};

// Waits until the window manager on `server` takes new windows: a probe window of ours is
// mapped (again while no answer comes) until the manager gives it WM_STATE, then destroyed,
// and waited for until the manager has let it go. Gives up early once `alive` turns false.
// Returns "" when the manager is ready, else what did not happen. The one check of readiness
// for every desktop: selecting SubstructureRedirect comes early in a manager's start-up, and
// some then drop the requests that came meanwhile.
std::string waitManaging(XServer& server, const std::function<bool()>& alive, std::chrono::milliseconds timeout);

// The version of an installed Debian package, or "" when it is not installed.
std::string packageVersion(const std::string& package);

}  // namespace xtest
