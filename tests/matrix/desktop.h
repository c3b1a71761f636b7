// desktop.h - the desktops of the matrix: a window manager on a private Xvfb, or a headless
// Wayland compositor with its XWayland, started on a free display and stopped with the test.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace matrix {

enum class Session {
    Xvfb,     // a window manager on a private Xvfb
    Wayland,  // a headless Wayland compositor; the programs run on the XWayland it opens
};

// Where a manager puts a window that asks for a place of its own.
enum class Placement {
    Asked,    // where the program asked: the work area's corner for (0, 0)
    Its_own,  // tiling managers place floating windows themselves: only the size holds
};

struct DesktopSpec {
    std::string name;     // as tests and the picture name it
    std::string package;  // the Debian package that brings the manager
    Session session = Session::Xvfb;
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
};

// Every desktop of the matrix, in the order the picture shows them.
const std::vector<DesktopSpec>& desktops();
const DesktopSpec& desktopNamed(const std::string& name);

// A running desktop: its display server, its manager, and what they wrote, for messages.
class Desktop {
public:
    // Starts the desktop and waits until its window manager manages new windows. Throws
    // std::runtime_error saying what did not start and what the manager wrote.
    explicit Desktop(const DesktopSpec& spec);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display() const { return display_; }
    // A connection of the test's own to the desktop's X server.
    xtest::XServer& server() const { return *server_; }
    // What the manager (and its compositor) wrote so far, its last lines.
    std::string log() const;

private:
    void stop();
    void startXvfbManager();
    void startCompositor();
    void waitManagerReady(std::chrono::milliseconds timeout);
    // Starts `argv` in a process group of its own, as `user` when not empty, with the given
    // environment added, its output into the desktop's log.
    pid_t launch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& user = {});
    [[noreturn]] void fail(const std::string& what) const;
    // The environment entry every process of this desktop carries, and the processes that do.
    std::string marker() const;
    std::vector<pid_t> markedProcesses() const;

    DesktopSpec spec_;
    std::string dir_;  // the desktop's own folder: HOME, runtime folder, configuration, log
    std::string display_;
    std::string xauthority_;  // set as XAUTHORITY while the desktop runs, when its server asks for one
    std::unique_ptr<xtest::XServer> xserver_;  // the Xvfb of a manager on Xvfb
    std::unique_ptr<xtest::XServer> server_;   // the test's connection
    std::vector<pid_t> groups_;  // process groups started here, stopped last first
    std::vector<int> displays_;  // the X displays a compositor of ours reserved
};

// The version of an installed Debian package, or "" when it is not installed.
std::string packageVersion(const std::string& package);

}  // namespace matrix
