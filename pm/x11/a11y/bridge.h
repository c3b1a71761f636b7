// bridge.h - the layer's windows as desktop accessibility (AT-SPI) sees them.
//
// A screen reader finds programs on the accessibility bus: the bridge asks the session bus for
// that bus's address, connects to it, and hands the registry its application object (Embed).
// Below it sit the frames, and in each frame its controls; the client window that holds them
// is not shown, as toolkits leave out their plain containers. Questions are answered from the
// display's record through an AccessibleSource; the display tells the bridge of changes
// through the hooks below, which the bridge passes on as AT-SPI events.
//
// Nothing of this is done for those who do not use it: the bridge loads its D-Bus library and
// connects to the accessibility bus only while the desktop says that accessibility or a screen
// reader is on (org.a11y.Status, see SessionSwitch), and follows that switch while the program
// runs.
#pragma once

#include "pm/x11/a11y/accessible_source.h"
#include "pm/x11/a11y/bus_ptr.h"
#include "pm/x11/a11y/session_switch.h"

#include <poll.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::x11::a11y {

// An object on the accessibility bus: a bus name and an object path, AT-SPI's "(so)".
struct ObjectRef {
    std::string bus;
    std::string path;
};

class Bridge {
public:
    // Asks the session bus for the accessibility switch, waiting for nothing: the answers are
    // taken by process() in the message loop, and the bridge connects once the switch is on.
    // nullptr when there is no session bus: then there is nothing a screen reader could reach
    // either.
    static std::unique_ptr<Bridge> start(AccessibleSource& source);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The sockets to wait on, with what to wait for on each.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Answers what came from the buses; a control a reader pressed is pressed through `sink`.
    // True when one was.
    bool process(EventSink& sink);
    // The desktop portal's colour-scheme preference, once after each fresh read (see
    // SessionSwitch::takeColourScheme): the session bus connection is shared with the switch.
    std::optional<uint32_t> takeColourScheme() { return switch_->takeColourScheme(); }
    // Whether the application is on the accessibility bus now.
    bool connected() const { return atspi_ != nullptr; }

    // What the display tells of its windows. Each is spoken as an AT-SPI event while connected.
    void windowAdded(HWND hwnd);
    void windowRemoved(HWND hwnd, HWND frame);
    void textChanged(HWND hwnd);
    void enabledChanged(HWND hwnd, bool enabled);
    void frameActivated(HWND frame, bool active);
    // The control that holds the frame's keyboard focus gained or lost it (its frame activated
    // or deactivated, or the core moved the focus inside the active frame): StateChanged
    // "focused", and on a gain the Focus event readers follow.
    void focusChanged(HWND control, bool focused);

    // For the AT-SPI objects' handlers.
    AccessibleSource& source() { return source_; }
    std::string uniqueName() const;
    const ObjectRef& desktop() const { return desktop_; }
    std::string pathOf(HWND hwnd) const;  // NULLHANDLE: the application
    // The window a path names; NULLHANDLE for the application; nullopt for none of ours.
    std::optional<HWND> windowAt(const char* path);
    void press(HWND control) { presses_.push_back(control); }
    int32_t applicationId = 0;  // the registry's number for the application

private:
    Bridge(AccessibleSource& source, std::unique_ptr<SessionSwitch> desktopSwitch);
    // Connects (asks for the bus's address) or disconnects to match the switch.
    void follow();
    void connect(const std::string& address);
    void disconnect();
    // Sends an AT-SPI event from an object, with what it is about in the event's variant
    // (an object for children-changed, a text for a name change, else 0).
    void emit(const std::string& path, const char* interface, const char* member, const char* detail,
              int32_t detail1, int32_t detail2, const ObjectRef* child = nullptr, const char* text = nullptr);

    AccessibleSource& source_;
    std::unique_ptr<SessionSwitch> switch_;
    BusPtr atspi_;                  // the accessibility bus, while accessibility is on
    std::vector<SlotPtr> objects_;  // the AT-SPI interfaces served there
    ObjectRef desktop_;             // the registry's root, the application's parent
    std::deque<HWND> presses_;      // asked by a reader, pressed once its call is answered
};

// A label as a reader says it: without the mnemonic mark '~' ("~Cancel" is "Cancel").
std::string spokenName(std::string_view label);
// The key that presses a control, in the form AT-SPI gives key bindings ("<Alt>c"); empty when
// its label marks no letter.
std::string keyBindingOf(std::string_view label);

// Serves the AT-SPI interfaces of the bridge's objects on `bus`.
bool serveObjects(sd_bus* bus, Bridge& bridge, std::vector<SlotPtr>& slots);

}  // namespace pm::x11::a11y
