// xserver.cpp - starting Xvfb (and openbox), XTEST input, window inspection and screenshots.
#include "tools/xdesktop/xserver.h"

#include "pm/x11/xcb_ptr.h"
#include "tools/xdesktop/child_process.h"

#include <cairo.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace xtest {
namespace {

using namespace std::chrono_literals;

template <class T>
using Reply = pm::x11::XcbPtr<T>;

// These are keysyms, not keycodes: keyCode() looks up which key carries them in the current
// mapping.
constexpr uint32_t kShiftL = 0xffe1, kControlL = 0xffe3, kAltL = 0xffe9;


// Signals the child, gives it 3 seconds to end, then kills it, and reaps it either way so that no
// zombie stays. A child already reaped elsewhere makes waitpid return -1, which also ends the
// loop.
void stop(pid_t& pid, int signal) {
    // kill() takes 0 and negative numbers as process groups or every process, so they must not
    // reach it.
    if (pid <= 0) return;
    kill(pid, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // Marks the child as gone, so a second call does nothing: the destructor may follow
    // killServer().
    pid = -1;
}

// Reads the display number Xvfb writes on its -displayfd once it listens.
std::string readDisplayNumber(int fd, pid_t xvfb) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The number may arrive in pieces, so only the newline tells that it is whole.
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // The short wait lets the checks below run even while nothing arrives.
        if (::poll(&p, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            // Zero bytes means that every write end is closed. That can only be seen because the
            // constructor closes its own copy before calling this.
            if (n <= 0) throw std::runtime_error("Xvfb ended before it announced its display");
            text.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        if (waitpid(xvfb, &status, WNOHANG) == xvfb) throw std::runtime_error("Xvfb could not start");
        if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("Xvfb did not announce a display");
    }
    // "99\n" becomes ":99".
    return ":" + text.substr(0, text.find('\n'));
}

// Expects width * height pixels, row after row, each a 32-bit value with red, green and blue in
// the low 24 bits, which is also how cairo's RGB24 format keeps them.
void writePng(const std::string& path, const std::vector<uint32_t>& screen, int width, int height) {
    const ScreenRect area{0, 0, width, height};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.width, area.height), cairo_surface_destroy};
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may work from stale contents.
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    // Cairo chooses the length of a row in memory, so rows are copied one at a time rather than as
    // one block.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < area.height; ++y)
        std::memcpy(data + y * stride, screen.data() + static_cast<size_t>(y) * static_cast<size_t>(area.width),
                    static_cast<size_t>(area.width) * 4);
    cairo_surface_mark_dirty(surface.get());
    if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

// std::hex stays set on a stream, so decimal is put back for whatever is printed next.
void PrintTo(const PostedMessage& m, std::ostream* out) {
    *out << std::hex << "{window 0x" << m.window << ": msg 0x" << m.msg << ", 0x" << m.mp1 << ", 0x" << m.mp2 << "}"
         << std::dec;
}

// Forks and runs a program found through PATH, returning its pid at once. A program that cannot be
// run is not reported here: the child then exits with 127, which the caller sees only by waiting
// for it. The argument and environment arrays are built before the fork, as allocating in the
// child of a threaded process can deadlock.
pid_t spawnHelper(std::vector<std::string> argv, const std::string& display, int keepFd, int stdoutFd, int stderrFd) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::string displayVar = "DISPLAY=" + display;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        // The inherited DISPLAY is dropped, so the child sees the one given here, or none at all
        // when `display` is empty.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    }
    if (!display.empty()) env.push_back(displayVar.data());
    env.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The kernel kills the child when the thread that forked it ends, so helpers do not
        // outlive a crashed test. A helper must therefore be started from a thread that lives as
        // long as it is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come: a
        // changed parent pid shows it.
        if (getppid() != parent) _exit(127);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        // A negative descriptor sends the output to /dev/null. The copies dup2 makes stay open
        // across exec, even when the original is marked close-on-exec.
        dup2(stdoutFd >= 0 ? stdoutFd : devNull, STDOUT_FILENO);
        dup2(stderrFd >= 0 ? stderrFd : devNull, STDERR_FILENO);
        // Cleared in the child only: the parent's descriptor stays close-on-exec, so other
        // programs it starts do not inherit it.
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        execvpe(args[0], args.data(), env.data());
        // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    return pid;
}

// Lets Xvfb pick a free display itself and tell its number through a pipe, so servers started side
// by side do not clash. The destructor does not run when a constructor throws, so each failure
// path stops the process itself.
XServer::XServer(ServerOptions options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // For example, 1024, 768 and 24 give "1024x768x24".
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                               std::to_string(options.depth);
    try {
        // The child has the same descriptor numbers after the fork, so the pipe's number can be
        // passed as text. With -noreset the server keeps its state when its last client leaves.
        xvfb_ = spawnHelper({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                             "-noreset"},
                            "", fds[1]);
        // With this copy closed, Xvfb holds the write end, and its death shows as end of file on
        // the read end.
        close(fds[1]);
        display_ = readDisplayNumber(fds[0], xvfb_);
        close(fds[0]);
    } catch (...) {
        close(fds[0]);
        stop(xvfb_, SIGKILL);
        throw;
    }
    // A block of its own, because the pipe is already closed by now and must not be closed again.
    try {
        connect();
    } catch (...) {
        stop(xvfb_, SIGKILL);
        throw;
    }
}

XServer::XServer(const ExistingServer& existing) : display_(existing.display) { connect(); }

void XServer::connect() {
    int screenNumber = 0;
    connection_ = xcb_connect(display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        // Leaves no dangling pointer behind when the connection fails.
        connection_ = nullptr;
        throw std::runtime_error("cannot connect to the X server on " + display_);
    }
    // Points into the connection's own setup data, so it is valid only until xcb_disconnect.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XServer::~XServer() {
    xcb_disconnect(connection_);
    stop(xvfb_, SIGTERM);
}

// The connection object stays and is released by the destructor. Requests that wait for a reply
// get none from now on, and the methods here then return their empty results or throw.
void XServer::killServer() {
    stop(xvfb_, SIGKILL);
}

// Creates the atom when the server does not know it, and keeps the number, which stays the same
// while the server runs.
xcb_atom_t XServer::atom(std::string_view name) {
    if (auto known = atoms_.find(name); known != atoms_.end()) return known->second;
    Reply<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr)};
    // A failure is not remembered, so the next call asks again.
    if (!r) return XCB_ATOM_NONE;
    atoms_.emplace(name, r->atom);
    return r->atom;
}

// The server handles one connection's requests in order, so the reply to this cheap question
// proves that everything sent before it has been handled.
void XServer::sync() { Reply<xcb_get_input_focus_reply_t>{xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)}; }

// Asks the program that owns `window` to answer through its event queue: the answer is a _PM_SYNC
// message to syncWindow_ with the same count. True means the program had got as far as the
// question; false means no such window, a lost connection or no answer in time.
bool XServer::syncWith(xcb_window_t window, std::chrono::milliseconds timeout) {
    // The server has passed on what this connection sent before (XTEST input included): it is
    // in the program's queue ahead of the question.
    sync();
    // The window is never mapped and only gives answers an address. It is made once and kept for
    // later calls.
    if (syncWindow_ == XCB_WINDOW_NONE) {
        syncWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, syncWindow_, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const xcb_atom_t syncAtom = atom("_PM_SYNC");
    const xcb_atom_t postMsg = atom("_PM_POSTMSG");
    xcb_client_message_event_t question{};
    question.response_type = XCB_CLIENT_MESSAGE;
    question.format = 32;
    question.window = window;
    question.type = syncAtom;
    question.data.data32[0] = syncWindow_;
    // The count tells a late answer from the current one: if question 4 timed out, its answer may
    // arrive during question 5 and is passed over.
    question.data.data32[1] = ++syncCount_;
    if (Reply<xcb_generic_error_t> error{xcb_request_check(
            connection_, xcb_send_event_checked(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                reinterpret_cast<const char*>(&question)))})
        return false;  // no such window
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(connection_)) {
        while (auto* raw = xcb_poll_for_event(connection_)) {
            Reply<xcb_generic_event_t> event{raw};
            // The top bit marks events sent by other clients and has to be masked off: a sent
            // client message arrives as 161, and 161 & 0x7F is 33.
            if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (m->format != 32) continue;
            if (m->type == syncAtom && m->window == syncWindow_ && m->data.data32[1] == syncCount_) return true;
            // Posted messages read while waiting are kept for takePosted(), as they are already
            // out of xcb's queue. Other events are dropped.
            if (m->type == postMsg) postedEarly_.push_back({m->window, m->data.data32[0], m->data.data32[1], m->data.data32[2]});
        }
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    return false;
}

// The pointer is moved first because the button events carry no position and act where the pointer
// stands. Coordinates are relative to the root window.
void XServer::click(int x, int y, int button) {
    const auto b = static_cast<uint8_t>(button);
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// Returns the keycode and the column in which the symbol stands, searching only the first
// `columns` columns. The mapping is read anew on each call, so a changed layout is seen.
std::optional<std::pair<uint8_t, int>> XServer::findKey(uint32_t keysym, int columns) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t first = setup->min_keycode;
    // Keycodes 8 to 255 make 248, which still fits the eight bits the request has for the count.
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map{
        xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr)};
    if (!map) throw std::runtime_error("no keyboard mapping");
    // One flat table, with a row for each keycode: with 7 symbols per code and 8 as the first
    // code, column 1 of keycode 38 is at 30 * 7 + 1 = 211.
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    // Column by column: a key that gives the symbol unshifted comes before one that needs Shift.
    for (int column = 0; column < std::min(perCode, columns); ++column)
        for (int i = 0; i < count; ++i)
            if (syms[i * perCode + column] == keysym) return std::pair{static_cast<uint8_t>(first + i), column};
    return std::nullopt;
}

// Looks only at the first two columns, the plain and the shifted symbol, as these can be reached
// without switching the layout group.
void XServer::key(uint32_t keysym, unsigned modifiers) {
    const auto found = findKey(keysym, 2);
    if (!found) throw std::runtime_error("no key produces keysym " + std::to_string(keysym));
    // On a US layout 'A' is found in column 1 of its key, so Shift is added to what the caller
    // asked for.
    if (found->second == 1) modifiers |= kShiftKey;
    keyCode(found->first, modifiers);
}

void XServer::keyCode(uint8_t code, unsigned modifiers) {
    // A modifier key is found in any group: its keysym is the same in every layout.
    auto find = [&](uint32_t sym) -> uint8_t {
        const auto found = findKey(sym, std::numeric_limits<int>::max());
        if (!found) throw std::runtime_error("no key produces keysym " + std::to_string(sym));
        return found->first;
    };
    // All modifier keys are looked up before the first is pressed: a lookup that throws then
    // leaves no key held down.
    std::vector<uint8_t> held;
    if (modifiers & kShiftKey) held.push_back(find(kShiftL));
    if (modifiers & kControlKey) held.push_back(find(kControlL));
    if (modifiers & kAltKey) held.push_back(find(kAltL));
    for (uint8_t m : held) xcb_test_fake_input(connection_, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Released in the reverse order, as a hand would, so that no modifier stays down for later
    // input.
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// The length is counted in 32-bit units, so at most 4 MiB is read. No value means that the
// property or window is missing; a property that exists but is empty gives an empty vector.
std::optional<std::vector<uint8_t>> XServer::property(xcb_window_t window, std::string_view name) {
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr)};
    if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint8_t>(data, data + xcb_get_property_value_length(r.get()));
}

// Asks for no data at all: the reply names the type anyway. XCB_ATOM_NONE stands for a missing
// property as well as a missing window.
xcb_atom_t XServer::propertyType(xcb_window_t window, std::string_view name) {
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr)};
    return r ? r->type : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<uint32_t> XServer::property32(xcb_window_t window, std::string_view name) {
    auto bytes = property(window, name);
    // Bytes beyond the last whole value are dropped: 10 bytes give 2 values. A missing property
    // and an empty one both give an empty vector.
    std::vector<uint32_t> values(bytes ? bytes->size() / 4 : 0);
    if (!values.empty()) std::memcpy(values.data(), bytes->data(), values.size() * 4);
    return values;
}

std::string XServer::title(xcb_window_t window) {
    auto bytes = property(window, "_NET_WM_NAME");
    // Used only when _NET_WM_NAME is missing: one that is set but empty counts as the title.
    if (!bytes) bytes = property(window, "WM_NAME");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::optional<xcb_window_t> XServer::findWindow(std::string_view wanted, const std::vector<xcb_window_t>& exclude) {
    // Programs' windows are the manager's clients, or the root's children when none runs.
    std::vector<xcb_window_t> candidates = clientList();
    const std::vector<xcb_window_t> topLevel = children(root());
    // Both lists are needed: a client that a manager has put into a frame is no longer a child of
    // the root. A window in both is merely checked twice.
    candidates.insert(candidates.end(), topLevel.begin(), topLevel.end());
    for (xcb_window_t window : candidates)
        if (title(window) == wanted && std::ranges::find(exclude, window) == exclude.end()) return window;
    return std::nullopt;
}

// Gives the rectangle on the root with the border included, or an empty one when the window is
// gone.
ScreenRect XServer::geometry(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    Reply<xcb_translate_coordinates_reply_t> t{xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr)};
    if (!g || !t) return {};
    const int border = g->border_width;
    // The translated origin lies inside the border: origin 402, width 300 and border 2 give x =
    // 400 and width 304.
    return {t->dst_x - border, t->dst_y - border, g->width + 2 * border, g->height + 2 * border};
}

int XServer::borderWidth(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    return g ? g->border_width : 0;
}

// XCB_WINDOW_NONE comes back for the root itself and for a window that no longer exists.
xcb_window_t XServer::parent(xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

std::vector<xcb_window_t> XServer::children(xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    // The children lie inside the reply, so they are copied before it is released. X lists them
    // from the bottom of the stack to the top.
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

// Climbs until the next parent is the root: a client inside a frame gives the frame, and a direct
// child of the root gives itself. A window that vanishes on the way ends the climb.
xcb_window_t XServer::outerWindow(xcb_window_t window) {
    for (xcb_window_t up; (up = parent(window)) != root() && up != XCB_WINDOW_NONE;) window = up;
    return window;
}

ScreenRect XServer::outerGeometry(xcb_window_t window) { return geometry(outerWindow(window)); }

bool XServer::viewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    // Viewable also requires every ancestor to be mapped, so a mapped client in an unmapped frame
    // does not count.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XServer::iconic(xcb_window_t window) {
    constexpr uint32_t kIconicState = 3;
    const auto state = property32(window, "WM_STATE");
    return !state.empty() && state[0] == kIconicState;
}

std::vector<xcb_window_t> XServer::clientList() { return property32(root(), "_NET_CLIENT_LIST"); }

std::optional<xcb_window_t> XServer::focus() {
    Reply<xcb_get_input_focus_reply_t> f{xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    if (!f) return std::nullopt;
    // This may be one of X's special values, None or PointerRoot, instead of a real window. No
    // value means that the server did not reply.
    return f->focus;
}

// Asks the program to close the window, as a manager's close button does, and leaves the decision
// to it. On return the server has handled the request, but the window may still be there.
void XServer::requestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

// Returns once `count` messages are there, the time is up or the connection is lost. The result
// can be shorter than `count`, or longer, because takePosted() takes all that is queued.
std::vector<PostedMessage> XServer::receivePosted(size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<PostedMessage> posted;
    xcb_flush(connection_);
    while (posted.size() < count && std::chrono::steady_clock::now() < deadline) {
        // Done before waiting on the socket: events xcb has already read are in its own queue,
        // where poll() does not see them.
        takePosted(posted);
        if (posted.size() >= count || xcb_connection_has_error(connection_)) break;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    return posted;
}

std::vector<PostedMessage> XServer::drainPosted() {
    // The reply is read after every event before it: they are all in xcb's queue then.
    sync();
    std::vector<PostedMessage> posted;
    takePosted(posted);
    return posted;
}

void XServer::takePosted(std::vector<PostedMessage>& posted) {
    const xcb_atom_t postMsg = atom("_PM_POSTMSG");
    // Messages set aside by syncWith() arrived before those still queued, so they go first to keep
    // the order.
    posted.insert(posted.end(), postedEarly_.begin(), postedEarly_.end());
    postedEarly_.clear();
    while (auto* raw = xcb_poll_for_event(connection_)) {
        Reply<xcb_generic_event_t> event{raw};
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (m->type == postMsg && m->format == 32)
            posted.push_back({m->window, m->data.data32[0], m->data.data32[1], m->data.data32[2]});
    }
}

// Puts the message into the layout takePosted() reads: msg, mp1 and mp2 in the first three data
// fields. True means that the server accepted it for an existing window, not that the program has
// handled it.
bool XServer::post(const PostedMessage& message) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = message.window;
    event.type = atom("_PM_POSTMSG");
    event.data.data32[0] = message.msg;
    event.data.data32[1] = message.mp1;
    event.data.data32[2] = message.mp2;
    const auto cookie = xcb_send_event_checked(connection_, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event));
    Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)};
    return !error;
}

std::vector<uint32_t> XServer::pixels(const ScreenRect& area) { return image(root(), area); }

// The area must lie within the drawable: the server refuses anything else, and this throws.
std::vector<uint32_t> XServer::image(xcb_drawable_t drawable, const ScreenRect& area) {
    Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(area.x),
                      static_cast<int16_t>(area.y), static_cast<uint16_t>(area.width),
                      static_cast<uint16_t>(area.height), ~0u),
        nullptr)};
    const size_t count = static_cast<size_t>(area.width) * static_cast<size_t>(area.height);
    // A 24-bit screen comes as 32 bits per pixel, no row padding beyond that.
    if (!image || static_cast<size_t>(xcb_get_image_data_length(image.get())) < count * 4)
        throw std::runtime_error("cannot read the screen");
    std::vector<uint32_t> result(count);
    std::memcpy(result.data(), xcb_get_image_data(image.get()), count * 4);
    // The top byte carries no colour at this depth and is cleared, so that pixels can be compared
    // as plain numbers.
    for (auto& p : result) p &= 0xFFFFFF;
    return result;
}

void XServer::saveScreenshot(const std::string& path) { saveScreenshot(path, {0, 0, screen_->width_in_pixels, screen_->height_in_pixels}); }

void XServer::saveScreenshot(const std::string& path, const ScreenRect& area) {
    writePng(path, pixels(area), area.width, area.height);
}

void XServer::saveWindowShot(const std::string& path, xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    if (!g) throw std::runtime_error("no window to take a picture of");
    // Coordinates here are relative to the window, so the picture starts at its own top left
    // corner and leaves out its border.
    writePng(path, image(window, {0, 0, g->width, g->height}), g->width, g->height);
}


ForeignWindow::ForeignWindow(XServer& server, std::string_view title, ForeignWindowOptions options)
    : server_(server), options_(options) {
    xcb_connection_t* c = server.connection();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {0xE0E0E0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, server.root(), 400, 300, 300, 60, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    // Title and state are set before the window is mapped, so a manager finds them when it first
    // handles the window.
    setTitleProperties(title);
    if (options.skipTaskbar) setSkipTaskbar(true);
    if (options.map) xcb_map_window(c, window_);
    server.sync();
}

void ForeignWindow::setTitleProperties(std::string_view title) {
    xcb_connection_t* c = server_.connection();
    const auto length = static_cast<uint32_t>(title.size());
    if (options_.netWmName)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, server_.atom("_NET_WM_NAME"),
                            server_.atom("UTF8_STRING"), 8, length, title.data());
    if (options_.wmName)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                            title.data());
}

void ForeignWindow::setTitle(std::string_view title) {
    setTitleProperties(title);
    server_.sync();
}

void ForeignWindow::setSkipTaskbar(bool skip) {
    const xcb_atom_t state = server_.atom("_NET_WM_STATE_SKIP_TASKBAR");
    // Replaces the whole list of states, so others set earlier go too. With `skip` false, zero
    // items are written and the property stays, empty.
    xcb_change_property(server_.connection(), XCB_PROP_MODE_REPLACE, window_, server_.atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, skip ? 1 : 0, &state);
    server_.sync();
}

ForeignWindow::~ForeignWindow() { destroy(); }

void ForeignWindow::destroy() {
    // Makes a second call harmless: the destructor also comes here after an explicit destroy().
    if (!window_) return;
    xcb_destroy_window(server_.connection(), window_);
    // The request is sent but not waited for, so a caller that needs the window gone must sync
    // first.
    xcb_flush(server_.connection());
    window_ = 0;
}

bool waitManaged(XServer& server, const std::vector<xcb_window_t>& windows, std::chrono::milliseconds timeout) {
    // Without a manager nobody keeps a client list, and waiting for one would only run into the
    // timeout.
    if (!server.hasWindowManager()) return true;
    return waitUntil(
        [&] {
            const auto listed = server.clientList();
            return std::ranges::all_of(windows, [&](xcb_window_t w) { return std::ranges::find(listed, w) != listed.end(); });
        },
        timeout);
}

std::optional<xcb_window_t> waitForWindow(XServer& server, std::string_view title, std::chrono::milliseconds timeout,
                                          const std::vector<xcb_window_t>& exclude) {
    // Only a window seen viewable is kept: one found but never shown is no answer.
    std::optional<xcb_window_t> shown;
    waitUntil(
        [&] {
            const auto window = server.findWindow(title, exclude);
            // The window is looked up anew on each try, so one that is replaced while waiting does
            // not hold up the search.
            if (window && server.viewable(*window)) shown = window;
            return shown.has_value();
        },
        timeout);
    return shown;
}

// Takes the first number from 97 on with neither a lock file nor a socket. Nothing reserves it, so
// a second call gives the same number until a server has started there.
std::string unusedDisplay() {
    for (int n = 97; n < 1000; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st{};
        if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
    throw std::runtime_error("no unused display number");
}

}  // namespace xtest
