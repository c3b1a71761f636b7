// xserver.h - a private X server (Xvfb) for the demo, tests and benchmarks, and what they do on
// it: inject input with XTEST, look at windows and properties, take screenshots. A window
// manager is started on it from the desktop table (desktop.h: Desktop(spec, server)).
#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xtest {

class Desktop;

struct ServerOptions {
    int width = 1024;
    int height = 768;
    int depth = 24;  // 8 gives a PseudoColor screen
};

// An X server that runs already (e.g. the XWayland of a Wayland compositor): connected to,
// neither started nor stopped by the test.
struct ExistingServer {
    std::string display;  // ":N"
};

// A rectangle on the screen: top-left corner and size, in pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

enum Modifier : unsigned { kNoModifier = 0, kShiftKey = 1, kControlKey = 2, kAltKey = 4 };

// A message that arrived on one of the test's own windows in the layer's posted-message format.
struct PostedMessage {
    xcb_window_t window = 0;
    uint32_t msg = 0, mp1 = 0, mp2 = 0;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};
// How a test's failure output shows one: window, then message and parameters in hex.
void PrintTo(const PostedMessage& m, std::ostream* out);

class XServer {
public:
    // Starts Xvfb on a free display (-displayfd) and connects to it. Throws std::runtime_error.
    explicit XServer(ServerOptions options = {});
    // Connects to a server that runs already. Throws std::runtime_error when it cannot.
    explicit XServer(const ExistingServer& existing);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    // Whether a manager of the desktop table started on this server runs (not killed since).
    bool hasWindowManager() const { return manager_ != nullptr; }
    pid_t serverPid() const { return xvfb_; }  // the Xvfb process, e.g. for its CPU time

    // Kills the X server at once: every client loses its display (a manager started on it too:
    // a test that checks the manager ends it first).
    void killServer();

    // The atom of `name`: one round trip the first time, remembered after that.
    xcb_atom_t atom(std::string_view name);
    // One round trip: everything sent before has been processed by the server.
    void sync();
    // A round trip through the program that made `window`, a program of the layer: the input
    // and messages sent to it before have been handled, and what it drew for them is on the
    // screen. Sends it a _PM_SYNC ClientMessage naming a window of this connection and waits
    // until the program sends it back, which it does once nothing is left to do and it waits
    // again (see the README's wire format). False when no answer came within `timeout`.
    bool syncWith(xcb_window_t window, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Input through XTEST, as if from the user.
    void click(int x, int y, int button = 1);
    // The key that produces `keysym` (Shift added when the keymap needs it), with `modifiers` held.
    void key(uint32_t keysym, unsigned modifiers = kNoModifier);
    // The key with this keycode, whatever the layout makes of it, with `modifiers` held.
    void keyCode(uint8_t code, unsigned modifiers = kNoModifier);

    // The title of a window: _NET_WM_NAME, else WM_NAME.
    std::string title(xcb_window_t window);
    // The first top-level window (a client of the manager, or a child of the root) titled `title`
    // that is not one of `exclude`.
    std::optional<xcb_window_t> findWindow(std::string_view title, const std::vector<xcb_window_t>& exclude = {});
    // A property's raw value (any type), or nullopt when it is not set.
    std::optional<std::vector<uint8_t>> property(xcb_window_t window, std::string_view name);
    // The type a property is set with, or XCB_ATOM_NONE when it is not set.
    xcb_atom_t propertyType(xcb_window_t window, std::string_view name);
    std::vector<uint32_t> property32(xcb_window_t window, std::string_view name);
    // The window's rectangle on the screen, with its border.
    ScreenRect geometry(xcb_window_t window);
    // The width of the window's X border, as the server has it (0 when it is gone).
    int borderWidth(xcb_window_t window);
    // The rectangle of what stands on the root for `window`: the manager's frame around it if
    // there is one, else the window itself.
    ScreenRect outerGeometry(xcb_window_t window);
    // What stands on the root for `window`: the manager's frame around it, else the window.
    xcb_window_t outerWindow(xcb_window_t window);
    // The window's parent (XCB_WINDOW_NONE when it is gone), and its children bottom to top.
    xcb_window_t parent(xcb_window_t window);
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool viewable(xcb_window_t window);
    // Whether the window manager holds the window minimised: its WM_STATE is IconicState.
    bool iconic(xcb_window_t window);
    // _NET_CLIENT_LIST of the window manager.
    std::vector<xcb_window_t> clientList();
    std::optional<xcb_window_t> focus();

    // Sends a WM_DELETE_WINDOW request to a window, as a window manager's close does.
    void requestClose(xcb_window_t window);

    // Waits until `count` posted messages arrived on windows of this connection, or `timeout`.
    std::vector<PostedMessage> receivePosted(size_t count, std::chrono::milliseconds timeout);
    // Every message posted to windows of this connection that the server has taken so far, and
    // nothing else: one round trip, whose reply the server sends after every event it queued for
    // this connection before. A post is checked (the poster waits until the server took it), so
    // once a poster has ended, or has returned from a post it made after the others, nothing it
    // posted before can come later: what this returns is all of it. Proves that nothing came.
    std::vector<PostedMessage> drainPosted();
    // Posts a message to a window in the layer's format, as another program does, and waits until
    // the server took it; false when it did not (the window is gone).
    bool post(const PostedMessage& message);

    // Saves the screen (or a part of it) as a PNG file. Throws std::runtime_error.
    void saveScreenshot(const std::string& path);
    void saveScreenshot(const std::string& path, const ScreenRect& area);
    // The screen's pixels in `area`, 0x00RRGGBB, row by row.
    std::vector<uint32_t> pixels(const ScreenRect& area);
    // A window's own pixels in `area`, relative to the window, 0x00RRGGBB, row by row.
    std::vector<uint32_t> pixels(xcb_drawable_t window, const ScreenRect& area) { return image(window, area); }
    // Saves what a window shows, from its own contents rather than the root's (under XWayland
    // the root holds no picture of the windows), as a PNG file. Throws std::runtime_error.
    void saveWindowShot(const std::string& path, xcb_window_t window);

private:
    friend class Desktop;  // tells the server of the manager it starts on it, and of its end

    // The first key whose mapping gives `keysym` in one of its first `columns` columns, and
    // that column.
    std::optional<std::pair<uint8_t, int>> findKey(uint32_t keysym, int columns);

    void connect();
    // Moves the posted messages among the events xcb has or can read now into `posted`; other
    // events are dropped.
    void takePosted(std::vector<PostedMessage>& posted);
    std::vector<uint32_t> image(xcb_drawable_t drawable, const ScreenRect& area);

    pid_t xvfb_ = -1;
    const Desktop* manager_ = nullptr;  // the window manager started on this server, while it runs
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    xcb_window_t syncWindow_ = XCB_WINDOW_NONE;  // where programs answer syncWith, made on first use
    uint32_t syncCount_ = 0;                     // numbers each syncWith, so a late answer is not taken
    std::vector<PostedMessage> postedEarly_;     // posts that came while syncWith waited, not yet taken
};

struct ForeignWindowOptions {
    bool netWmName = true;     // set _NET_WM_NAME (UTF-8)
    bool wmName = true;        // set WM_NAME
    bool skipTaskbar = false;  // _NET_WM_STATE_SKIP_TASKBAR
    bool map = true;
};

// A top-level window of another program (the test), with a title.
class ForeignWindow {
public:
    ForeignWindow(XServer& server, std::string_view title, ForeignWindowOptions options = {});
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    xcb_window_t id() const { return window_; }
    // Replaces the title (each of _NET_WM_NAME and WM_NAME the window was made with).
    void setTitle(std::string_view title);
    // Sets or clears _NET_WM_STATE_SKIP_TASKBAR.
    void setSkipTaskbar(bool skip);
    void destroy();

private:
    void setTitleProperties(std::string_view title);

    XServer& server_;
    ForeignWindowOptions options_;
    xcb_window_t window_ = 0;
};

// Waits until the window manager started on the server lists every one of `windows` in its
// _NET_CLIENT_LIST (none started: returns at once).
bool waitManaged(XServer& server, const std::vector<xcb_window_t>& windows,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until a top-level window titled `title`, not one of `exclude`, is on the screen
// (viewable), and returns it; nullopt if none is within `timeout`.
std::optional<xcb_window_t> waitForWindow(XServer& server, std::string_view title, std::chrono::milliseconds timeout,
                                          const std::vector<xcb_window_t>& exclude = {});

// A display name on which no X server listens.
std::string unusedDisplay();

// Starts `argv` (argv[0] looked up in PATH unless it holds a slash) with DISPLAY=`display`
// (unless empty), input /dev/null, output to `stdoutFd` and `stderrFd` (-1: /dev/null), killed
// when this process dies so that nothing it started outlives a crash. `keepFd` stays open
// across exec. Throws std::runtime_error when fork fails.
pid_t spawnHelper(std::vector<std::string> argv, const std::string& display, int keepFd = -1, int stdoutFd = -1,
                  int stderrFd = -1);

}  // namespace xtest
