// bridge.cpp - the accessibility switch, the connection to the accessibility bus, and events.
#include "pm/x11/a11y/bridge.h"

#include "pm/x11/diagnostics.h"

#include <cerrno>
#include <cstring>

namespace pm::x11::a11y {
namespace {

// The application's own path. It begins with kObjectPrefix as well, so windowAt has to compare it
// before it reads a window number.
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kObjectPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
// The session's buses answer within milliseconds; one that hangs must not hold the window.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

// What went wrong, as systemd's own tools say it: the error's message where the bus gave one,
// else the error number's text.
const char* errorMessage(const sd_bus_error& error, int result) {
    // sd-bus reports failure as a negative errno, hence the sign change before strerror.
    return error.message ? error.message : std::strerror(-result);
}

// A method call and its answer; nullptr when it failed (said under PM_DEBUG).
MessagePtr call(sd_bus* bus, const char* destination, const char* path, const char* interface, const char* member,
                const char* signature, const char* argument, const char* argument2) {
    sd_bus_message* raw = nullptr;
    if (sd().sd_bus_message_new_method_call(bus, &raw, destination, path, interface, member) < 0) return nullptr;
    MessagePtr request{raw};
    if (sd().sd_bus_message_append(raw, signature, argument, argument2) < 0) return nullptr;
    sd_bus_message* reply = nullptr;
    BusError error;
    // Blocks until the answer or the timeout. Other messages that arrive meanwhile are queued by
    // sd-bus, not dispatched, so no handler runs inside this call.
    if (const int r = sd().sd_bus_call(bus, raw, kCallTimeoutUs, error.get(), &reply); r < 0) {
        debugLine("accessibility: call %s.%s failed: %s", interface, member, errorMessage(*error.get(), r));
        return nullptr;
    }
    return MessagePtr{reply};
}

void processAll(sd_bus* bus) {
    // A positive result means that something was handled and more may wait; 0 means idle and a
    // negative value an error, and both end the loop. Bridge::process finds out afterwards whether
    // the connection is still open.
    while (sd().sd_bus_process(bus, nullptr) > 0) {
    }
}

void addFd(std::vector<pollfd>& fds, sd_bus* bus) {
    const int fd = sd().sd_bus_get_fd(bus);
    // Asked anew for each poll, because sd-bus adds POLLOUT only while it has output waiting.
    const int events = sd().sd_bus_get_events(bus);
    if (fd >= 0 && events >= 0) fds.push_back({fd, static_cast<short>(events), 0});
}

}  // namespace

// Returns before the accessibility bus is joined: follow at most asks for its address, and a later
// process call picks up the answer and connects.
std::unique_ptr<Bridge> Bridge::start(AccessibleSource& source) {
    auto desktopSwitch = SessionSwitch::open();
    if (!desktopSwitch) return nullptr;  // no session bus
    std::unique_ptr<Bridge> bridge{new Bridge(source, std::move(desktopSwitch))};
    bridge->follow();
    return bridge;
}

Bridge::Bridge(AccessibleSource& source, std::unique_ptr<SessionSwitch> desktopSwitch)
    : source_(source), switch_(std::move(desktopSwitch)) {}

Bridge::~Bridge() { disconnect(); }

// Brings the connection in line with the switch, and does nothing when they already agree. It runs
// once at the start and again when process sees the switch change.
void Bridge::follow() {
    if (switch_->on() && !atspi_)
        switch_->askAccessibilityBusAddress();  // joined when the answer comes
    else if (!switch_->on() && atspi_)
        disconnect();
}

// Builds the connection in local variables and moves them into the members only once the registry
// has accepted the application. Until then atspi_ is null, so a failure at any step leaves the
// bridge off and the event methods silent.
void Bridge::connect(const std::string& address) {
    if (!switch_->on() || atspi_) return;  // switched off while the address was asked for
    if (!loadSdBus()) {
        debugLine("accessibility: libsystemd cannot be loaded");
        return;
    }
    if (address.empty()) {
        debugLine("accessibility: the launcher gave no accessibility bus");
        return;
    }
    sd_bus* raw = nullptr;
    if (sd().sd_bus_new(&raw) < 0) return;
    BusPtr bus{raw};
    sd().sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);
    int r = sd().sd_bus_set_address(raw, address.c_str());
    // Makes sd-bus say Hello to the bus daemon, which assigns the unique name read below.
    if (r >= 0) r = sd().sd_bus_set_bus_client(raw, 1);
    if (r >= 0) r = sd().sd_bus_start(raw);
    if (r < 0) {
        debugLine("accessibility: cannot connect to the accessibility bus %s: %s", address.c_str(), std::strerror(-r));
        return;
    }
    // Declared after bus, so on an early return the slots are released before the connection.
    std::vector<SlotPtr> objects;
    // The objects are in place before Embed, because the registry may ask about the application as
    // soon as it knows of it.
    if (!serveObjects(raw, *this, objects)) return;
    const char* unique = nullptr;
    if (sd().sd_bus_get_unique_name(raw, &unique) < 0) return;
    // The registry takes the application among the desktop's children and names its parent. The
    // accessibility bus starts it when it is not running yet.
    MessagePtr embedded =
        call(raw, "org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket", "Embed", "(so)", unique, kRootPath);
    const char* parentBus = nullptr;
    const char* parentPath = nullptr;
    if (!embedded || sd().sd_bus_message_read(embedded.get(), "(so)", &parentBus, &parentPath) < 0) {
        debugLine("accessibility: the registry did not take the application");
        return;
    }
    // Copies the strings, which belong to the reply message and vanish with it.
    desktop_ = {parentBus, parentPath};
    objects_ = std::move(objects);
    atspi_ = std::move(bus);
    debugLine("accessibility: on the accessibility bus as %s", unique);
}

void Bridge::disconnect() {
    objects_.clear();
    atspi_.reset();  // written out first: a reply or an event may still wait in it
}

std::string Bridge::uniqueName() const {
    const char* unique = nullptr;
    // The name belongs to the connection, so it is returned as a copy; without a connection it is
    // empty.
    if (!atspi_ || sd().sd_bus_get_unique_name(atspi_.get(), &unique) < 0 || !unique) return {};
    return unique;
}

std::string Bridge::pathOf(HWND hwnd) const {
    return hwnd == NULLHANDLE ? kRootPath : kObjectPrefix + std::to_string(hwnd);
}

// The inverse of pathOf, and the gate for paths that come in over the bus: ".../root" gives
// NULLHANDLE, ".../17" gives window 17 if the source still describes it, and anything else gives
// nullopt.
std::optional<HWND> Bridge::windowAt(const char* path) {
    if (!path) return std::nullopt;
    if (std::strcmp(path, kRootPath) == 0) return NULLHANDLE;
    const size_t prefix = std::strlen(kObjectPrefix);
    if (std::strncmp(path, kObjectPrefix, prefix) != 0) return std::nullopt;
    const char* digits = path + prefix;
    if (!*digits) return std::nullopt;
    uint64_t value = 0;
    for (const char* p = digits; *p; ++p) {
        // Testing the value before it is multiplied keeps the sum within 64 bits however long the
        // path is: the largest value let through is 4294967295, which grows to at most 42949672959
        // and is refused on the next digit or after the loop.
        if (*p < '0' || *p > '9' || value > UINT32_MAX) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    // Zero is refused because NULLHANDLE means the application, which has only its root path.
    if (value == 0 || value > UINT32_MAX) return std::nullopt;
    const auto hwnd = static_cast<HWND>(value);
    const auto window = source_.describe(hwnd);
    // Only what a reader is shown: frames and the controls in them.
    if (!window || window->kind == WidgetKind::Client) return std::nullopt;
    return hwnd;
}

void Bridge::addPollFds(std::vector<pollfd>& fds) const {
    if (switch_->fd() >= 0) fds.push_back({switch_->fd(), POLLIN, 0});
    if (atspi_) addFd(fds, atspi_.get());
}

// One turn of the bridge: follow the switch, join the bus if its address has come, answer the
// waiting calls, then deliver the presses. Returns whether there were any presses.
bool Bridge::process(EventSink& sink) {
    if (switch_->process()) follow();
    // Connecting comes before the bus is processed, so calls queued while connect waited for the
    // registry are answered in this same turn; poll would not report them, as they have already
    // been read from the socket.
    if (const auto address = switch_->accessibilityBusAddress()) connect(*address);
    if (atspi_) {
        processAll(atspi_.get());
        // Whatever the handlers answered is on its way before the program acts on it: a press
        // may end the program.
        sd().sd_bus_flush(atspi_.get());
        if (!sd().sd_bus_is_open(atspi_.get())) {
            debugLine("accessibility: the accessibility bus closed");
            disconnect();
        }
    }
    const bool pressed = !presses_.empty();
    while (!presses_.empty()) {
        const HWND control = presses_.front();
        // Taken off the queue before the sink runs, so a nested call to process cannot deliver the
        // same press twice.
        presses_.pop_front();
        sink.pressed(control);
    }
    return pressed;
}

// Sends one AT-SPI event: a detail string, two numbers, a variant and an empty dictionary. The
// variant holds the child if given, else the text, else the number 0. A signal that cannot be
// built is dropped.
void Bridge::emit(const std::string& path, const char* interface, const char* member, const char* detail,
                  int32_t detail1, int32_t detail2, const ObjectRef* child, const char* text) {
    if (!atspi_) return;
    sd_bus_message* raw = nullptr;
    if (sd().sd_bus_message_new_signal(atspi_.get(), &raw, path.c_str(), interface, member) < 0) return;
    MessagePtr signal{raw};
    const int appended =
        child  ? sd().sd_bus_message_append(raw, "siiv", detail, detail1, detail2, "(so)", child->bus.c_str(),
                                       child->path.c_str())
        : text ? sd().sd_bus_message_append(raw, "siiv", detail, detail1, detail2, "s", text)
               : sd().sd_bus_message_append(raw, "siiv", detail, detail1, detail2, "i", 0);
    if (appended < 0 || sd().sd_bus_message_append(raw, "a{sv}", 0) < 0) return;
    sd().sd_bus_send(atspi_.get(), raw, nullptr);
}

void Bridge::windowAdded(HWND hwnd) {
    if (!atspi_) return;
    const auto window = source_.describe(hwnd);
    if (!window || window->kind == WidgetKind::Client) return;
    const bool isFrame = window->kind == WidgetKind::Frame;
    const auto siblings = isFrame ? source_.accessibleFrames() : source_.accessibleControls(window->frame);
    // Counts up to the window's place among its siblings. If the list does not hold it, the index
    // ends up equal to the number of siblings.
    int32_t index = 0;
    while (index < static_cast<int32_t>(siblings.size()) && siblings[static_cast<size_t>(index)] != hwnd) ++index;
    const ObjectRef child{uniqueName(), pathOf(hwnd)};
    emit(pathOf(isFrame ? NULLHANDLE : window->frame), kObjectEvents, "ChildrenChanged", "add", index, 0, &child);
}

// Uses only its arguments and does not ask the source, which may have forgotten the window
// already. That is why the caller passes the frame, and why the index is sent as -1.
void Bridge::windowRemoved(HWND hwnd, HWND frame) {
    if (!atspi_) return;
    const ObjectRef child{uniqueName(), pathOf(hwnd)};
    emit(pathOf(hwnd), kObjectEvents, "StateChanged", "defunct", 1, 0);
    emit(pathOf(frame == hwnd ? NULLHANDLE : frame), kObjectEvents, "ChildrenChanged", "remove", -1, 0, &child);
}

void Bridge::textChanged(HWND hwnd) {
    if (!atspi_ || !windowAt(pathOf(hwnd).c_str())) return;
    // The text is read from the record, so the record must hold the new text before this is
    // called. The result needs no check, since windowAt has just described the window.
    const auto window = source_.describe(hwnd);
    emit(pathOf(hwnd), kObjectEvents, "PropertyChange", "accessible-name", 0, 0, nullptr,
         spokenName(window->text).c_str());
}

void Bridge::enabledChanged(HWND hwnd, bool enabled) {
    if (!atspi_ || !windowAt(pathOf(hwnd).c_str())) return;
    // Readers listen for either; toolkits send both.
    emit(pathOf(hwnd), kObjectEvents, "StateChanged", "enabled", enabled, 0);
    emit(pathOf(hwnd), kObjectEvents, "StateChanged", "sensitive", enabled, 0);
}

void Bridge::frameActivated(HWND frame, bool active) {
    // A window event and a state change are both sent, as readers may follow either.
    if (!atspi_) return;
    emit(pathOf(frame), "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate", "", 0, 0);
    emit(pathOf(frame), kObjectEvents, "StateChanged", "active", active, 0);
}

void Bridge::focusChanged(HWND control, bool focused) {
    if (!atspi_ || !windowAt(pathOf(control).c_str())) return;
    emit(pathOf(control), kObjectEvents, "StateChanged", "focused", focused, 0);
    // Focus has an event for gaining it only; losing it is told by the state change alone.
    if (focused) emit(pathOf(control), "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0);
}

}  // namespace pm::x11::a11y
