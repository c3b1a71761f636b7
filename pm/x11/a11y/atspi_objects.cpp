// atspi_objects.cpp - the AT-SPI interfaces of the application, its frames and their controls.
//
// Served as fallbacks under one object path prefix: each question names its object by path,
// and is answered from the display's record at that moment.
#include "pm/x11/a11y/bridge.h"

#include "pm/core/mnemonic.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iterator>

namespace pm::x11::a11y {
namespace {

// Root of the fallback registration in serveObjects: sd-bus routes calls on this path and the
// paths below it to the tables there, and find then decides whether the object exists. The paths
// built by Bridge::pathOf have to stay under it, or no call would reach their objects.
constexpr const char* kPrefix = "/org/a11y/atspi/accessible";
// Sent where a reference names no object, because a D-Bus object path may not be an empty string;
// appendRef puts it in.
constexpr const char* kNullPath = "/org/a11y/atspi/null";

// AT-SPI's roles, states, coordinate kinds and layers, as its D-Bus interface numbers them.
enum Role : uint32_t { kRoleFrame = 23, kRoleLabel = 29, kRolePushButton = 43, kRoleApplication = 75 };
// These are bit positions, not masks: getState shifts 1 by them. Those listed are below 32, so
// they land in the first of the two words it sends.
enum StateBit : uint32_t {
    kActive = 1,
    kEnabled = 8,
    kFocusable = 11,
    kFocused = 12,
    kSensitive = 24,
    kShowing = 25,
    kVisible = 30,
};
enum CoordType : uint32_t { kScreen = 0, kWindow = 1, kParent = 2 };
enum Layer : uint32_t { kLayerWidget = 3, kLayerWindow = 7 };

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kClickName = "click";
constexpr const char* kClickDescription = "Clicks the button";

// What a path names, as it stands now.
struct Node {
    HWND hwnd = NULLHANDLE;  // NULLHANDLE: the application
    // Keeps its defaults for the application, whose kind therefore reads Client. Code that picks
    // an answer by kind has to ask application() first, or the application would be taken for a
    // control.
    AccessibleWindow window;
    bool application() const { return hwnd == NULLHANDLE; }
};

// SD_BUS_VTABLE_START refers to a symbol of the library, which is loaded rather than linked:
// the same start without it. sd-bus then reads the tables without parameter names, which these
// do not give.
constexpr sd_bus_vtable kVtableStart{
    .type = _SD_BUS_VTABLE_START, .flags = 0, .x = {.start = {.element_size = sizeof(sd_bus_vtable)}}};

// The pointer is the Bridge that serveObjects registered and find passed on. It stays valid only
// while the Bridge outlives its slots, which is why the Bridge keeps them and drops them in
// disconnect.
Bridge& bridgeOf(void* userdata) { return *static_cast<Bridge*>(userdata); }

// Turns a path into the object's present record. Nothing is remembered between calls, so a window
// destroyed since the reader learned its path gives nullopt here, and the handler answers through
// gone.
std::optional<Node> nodeAt(Bridge& bridge, const char* path) {
    const auto hwnd = bridge.windowAt(path);
    if (!hwnd) return std::nullopt;
    Node node{*hwnd, {}};
    // The result can be dereferenced unchecked because windowAt has just described the same window
    // and returns only handles for which that succeeded.
    if (*hwnd != NULLHANDLE) node.window = *bridge.source().describe(*hwnd);
    return node;
}

// For method handlers, which get the path from the message; property getters receive it as an
// argument and call nodeAt directly.
std::optional<Node> nodeOf(sd_bus_message* m, void* userdata) {
    return nodeAt(bridgeOf(userdata), sd().sd_bus_message_get_path(m));
}

// sd_bus_error_set fills in the error and returns a negative errno, so a handler that returns this
// value makes sd-bus send the error as the reply.
int gone(sd_bus_error* error) {
    return sd().sd_bus_error_set(error, "org.freedesktop.DBus.Error.UnknownObject", "the window is gone");
}

// Which interfaces an object has.
bool hasInterface(const Node& node, const char* interface) {
    // One test serves both find, which gates the calls, and getInterfaces, which lists them, so an
    // object never advertises an interface that it then refuses. A new interface needs a line here
    // as well as in serveObjects.
    if (std::strcmp(interface, kAccessible) == 0) return true;
    if (std::strcmp(interface, kApplication) == 0) return node.application();
    if (std::strcmp(interface, kComponent) == 0) return !node.application();
    if (std::strcmp(interface, kAction) == 0) return node.window.kind == WidgetKind::PushButton && !node.application();
    return false;
}

// sd-bus calls this before using a fallback table: 0 means that the object does not exist or lacks
// the interface, 1 that the table applies. What is stored in found becomes the userdata of the
// handlers, so it must be the Bridge and not the node, which is local here.
int find(sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*) {
    const auto node = nodeAt(bridgeOf(userdata), path);
    if (!node || !hasInterface(*node, interface)) return 0;
    *found = userdata;
    return 1;
}

// The tree has three levels: application, frames, controls. Controls are leaves and give an empty
// list. The order is the source's, oldest first, and getChildAtIndex and getIndexInParent both
// rely on it to agree about positions.
std::vector<HWND> childrenOf(Bridge& bridge, const Node& node) {
    if (node.application()) return bridge.source().accessibleFrames();
    if (node.window.kind == WidgetKind::Frame) return bridge.source().accessibleControls(node.hwnd);
    return {};
}

// The object's parent: the desktop for the application, the application for a frame.
ObjectRef parentOf(Bridge& bridge, const Node& node) {
    // This is the reference that the registry returned when Bridge::connect embedded the
    // application; it lives on another bus connection, unlike the other parents.
    if (node.application()) return bridge.desktop();
    return {bridge.uniqueName(), bridge.pathOf(node.window.kind == WidgetKind::Frame ? NULLHANDLE : node.window.frame)};
}

// The default covers static texts. Client windows do not arrive here as nodes of a path, since
// windowAt turns them away.
uint32_t roleOf(const Node& node) {
    if (node.application()) return kRoleApplication;
    switch (node.window.kind) {
    case WidgetKind::Frame: return kRoleFrame;
    case WidgetKind::PushButton: return kRolePushButton;
    default: return kRoleLabel;
    }
}

const char* roleNameOf(uint32_t role) {
    switch (role) {
    case kRoleApplication: return "application";
    case kRoleFrame: return "frame";
    case kRolePushButton: return "push button";
    default: return "label";
    }
}

std::string nameOf(const Node& node) {
    // glibc's name of the running program without its directories, so "/usr/bin/editor" is
    // announced as "editor".
    if (node.application()) return program_invocation_short_name;
    // A title is shown as it is; a control's label without its mnemonic mark.
    return node.window.kind == WidgetKind::Frame ? node.window.text : spokenName(node.window.text);
}

// An empty path in the reference means "no object" and is sent as kNullPath; appending the empty
// string itself as type "o" would fail.
int appendRef(sd_bus_message* m, const ObjectRef& ref) {
    return sd().sd_bus_message_append(m, "(so)", ref.bus.c_str(), ref.path.empty() ? kNullPath : ref.path.c_str());
}

// Answers a method with a single reference. The message is built by hand so that appendRef can
// take care of the empty path.
int replyRef(sd_bus_message* m, const ObjectRef& ref) {
    sd_bus_message* raw = nullptr;
    int r = sd().sd_bus_message_new_method_return(m, &raw);
    if (r < 0) return r;
    // Owns the reply from here on, so the early returns release it. sd_bus_send takes its own
    // reference, and letting go of this one afterwards does not lose the message.
    MessagePtr reply{raw};
    if ((r = appendRef(raw, ref)) < 0) return r;
    // With a null bus, sd-bus sends on the connection that the message was created for, here that
    // of the call being answered.
    return sd().sd_bus_send(nullptr, raw, nullptr);
}

// Starts from screen coordinates and subtracts the origin that the caller asked for. With a frame
// at (100, 50) and a button at (130, 90), the button is at (30, 40) for both kWindow and kParent,
// and at (130, 90) for kScreen. A coordinate kind not listed is treated as kScreen.
std::optional<Rect> extentsOf(Bridge& bridge, const Node& node, uint32_t coordType) {
    auto rect = bridge.source().screenRect(node.hwnd);
    if (!rect) return std::nullopt;
    HWND origin = NULLHANDLE;
    if (coordType == kWindow) origin = node.window.frame;
    // A frame's parent is the application, which has no rectangle, so the frame keeps its screen
    // position for kParent.
    if (coordType == kParent && node.window.kind != WidgetKind::Frame) origin = node.window.frame;
    if (origin != NULLHANDLE && origin != node.hwnd) {
        if (const auto base = bridge.source().screenRect(origin)) {
            rect->x -= base->x;
            rect->y -= base->y;
        }
    } else if (origin == node.hwnd) {
        // A frame measured against its own window is at the origin by definition; its size is left
        // alone.
        rect->x = rect->y = 0;
    }
    return rect;
}

// --- org.a11y.atspi.Accessible ---

int getName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
            sd_bus_error* error) {
    const auto node = nodeAt(bridgeOf(userdata), path);
    if (!node) return gone(error);
    return sd().sd_bus_message_append(reply, "s", nameOf(*node).c_str());
}

// Shared by Description, Locale and AccessibleId, for which there is nothing to report. It does
// not look at the path.
int getEmpty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd().sd_bus_message_append(reply, "s", "");
}

int getParent(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error* error) {
    const auto node = nodeAt(bridgeOf(userdata), path);
    if (!node) return gone(error);
    return appendRef(reply, parentOf(bridgeOf(userdata), *node));
}

int getChildCount(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error* error) {
    const auto node = nodeAt(bridgeOf(userdata), path);
    if (!node) return gone(error);
    return sd().sd_bus_message_append(reply, "i", static_cast<int32_t>(childrenOf(bridgeOf(userdata), *node).size()));
}

// The index comes from an earlier answer of the reader and may be out of date by now. A negative
// index or one past the end gets the null reference rather than an error.
int getChildAtIndex(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    int32_t index = 0;
    if (const int r = sd().sd_bus_message_read(m, "i", &index); r < 0) return r;
    Bridge& bridge = bridgeOf(userdata);
    const auto children = childrenOf(bridge, *node);
    // The sign is tested first, because the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return replyRef(m, {bridge.uniqueName(), {}});
    return replyRef(m, {bridge.uniqueName(), bridge.pathOf(children[static_cast<size_t>(index)])});
}

int getChildren(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    Bridge& bridge = bridgeOf(userdata);
    sd_bus_message* raw = nullptr;
    int r = sd().sd_bus_message_new_method_return(m, &raw);
    if (r < 0) return r;
    MessagePtr reply{raw};
    if ((r = sd().sd_bus_message_open_container(raw, 'a', "(so)")) < 0) return r;
    // Fetched once before the loop, since it is the same for each child.
    const std::string unique = bridge.uniqueName();
    for (HWND child : childrenOf(bridge, *node))
        if ((r = appendRef(raw, {unique, bridge.pathOf(child)})) < 0) return r;
    if ((r = sd().sd_bus_message_close_container(raw)) < 0) return r;
    return sd().sd_bus_send(nullptr, raw, nullptr);
}

// Finds the position by searching the same list that childrenOf gives for the parent. The answer
// is -1 for the application, whose place among the desktop's children is not known here, and for a
// window that the list does not hold.
int getIndexInParent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    if (node->application()) return sd().sd_bus_reply_method_return(m, "i", -1);
    Bridge& bridge = bridgeOf(userdata);
    AccessibleSource& source = bridge.source();
    const auto siblings = node->window.kind == WidgetKind::Frame ? source.accessibleFrames()
                                                                  : source.accessibleControls(node->window.frame);
    int32_t index = -1;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == node->hwnd) index = static_cast<int32_t>(i);
    return sd().sd_bus_reply_method_return(m, "i", index);
}

// An empty array: the 0 is the element count that sd-bus expects for "a", and nothing follows it.
int getRelationSet(sd_bus_message* m, void*, sd_bus_error*) {
    return sd().sd_bus_reply_method_return(m, "a(ua(so))", 0);
}

int getRole(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    return sd().sd_bus_reply_method_return(m, "u", roleOf(*node));
}

int getRoleName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    return sd().sd_bus_reply_method_return(m, "s", roleNameOf(roleOf(*node)));
}

// Collects the states in one 64-bit set. An enabled, visible push button without the focus has
// bits 8, 11, 24, 25 and 30, so the reply is the words 0x43000900 and 0. The application gets no
// states.
int getState(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    uint64_t states = 0;
    // The 1 has to be 64 bits wide before the shift, or a state numbered 32 or above could not be
    // set.
    const auto set = [&states](StateBit bit) { states |= uint64_t{1} << bit; };
    if (!node->application()) {
        AccessibleSource& source = bridgeOf(userdata).source();
        const AccessibleWindow& w = node->window;
        if (w.enabled) {
            set(kEnabled);
            set(kSensitive);
        }
        if (w.visible) {
            set(kVisible);
            set(kShowing);
        }
        if (w.kind == WidgetKind::Frame && source.frameActive(node->hwnd)) set(kActive);
        if (w.kind == WidgetKind::PushButton) {
            set(kFocusable);
            // A frame remembers its focused control while another window is in use, so the control
            // counts as focused only when its frame is active too. Without the second test,
            // several controls could claim the focus at once.
            if (source.focusedControl(w.frame) == node->hwnd && source.frameActive(w.frame)) set(kFocused);
        }
    }
    // Two 32-bit words, the low states first.
    return sd().sd_bus_reply_method_return(m, "au", 2, static_cast<uint32_t>(states),
                                           static_cast<uint32_t>(states >> 32));
}

int getAttributes(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "a{ss}", 0); }

// Gives the same answer for each object, so the node is not looked up again; find has already
// turned away paths that name nothing.
int getApplication(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Bridge& bridge = bridgeOf(userdata);
    return replyRef(m, {bridge.uniqueName(), bridge.pathOf(NULLHANDLE)});
}

int getInterfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    sd_bus_message* raw = nullptr;
    int r = sd().sd_bus_message_new_method_return(m, &raw);
    if (r < 0) return r;
    MessagePtr reply{raw};
    if ((r = sd().sd_bus_message_open_container(raw, 'a', "s")) < 0) return r;
    // The append runs only for interfaces that the object has. The array would read "Accessible,
    // Component, Action" in short form for a push button, and "Accessible, Application" for the
    // application.
    for (const char* interface : {kAccessible, kApplication, kComponent, kAction})
        if (hasInterface(*node, interface) && (r = sd().sd_bus_message_append(raw, "s", interface)) < 0) return r;
    if ((r = sd().sd_bus_message_close_container(raw)) < 0) return r;
    return sd().sd_bus_send(nullptr, raw, nullptr);
}

// The type strings are a contract with the handlers: sd-bus rejects a call whose arguments do not
// match the table, and a handler must read and append exactly these types. Change both together.
const sd_bus_vtable kAccessibleVtable[] = {
    kVtableStart,
    SD_BUS_PROPERTY("Name", "s", getName, 0, 0),
    SD_BUS_PROPERTY("Description", "s", getEmpty, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", getParent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", getChildCount, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", getEmpty, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", getEmpty, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", getChildAtIndex, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", getChildren, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", getIndexInParent, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", getRelationSet, 0),
    SD_BUS_METHOD("GetRole", "", "u", getRole, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", getRoleName, 0),
    SD_BUS_METHOD("GetState", "", "au", getState, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", getAttributes, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", getApplication, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", getInterfaces, 0),
    SD_BUS_VTABLE_END,
};

// --- org.a11y.atspi.Application ---

int getToolkitName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd().sd_bus_message_append(reply, "s", "pm");
}

int getVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd().sd_bus_message_append(reply, "s", "1.0");
}

int getAtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd().sd_bus_message_append(reply, "s", "2.1");
}

int getId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd().sd_bus_message_append(reply, "i", bridgeOf(userdata).applicationId);
}

// The registry numbers the applications it embeds.
int setId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
    // Writes straight into the Bridge, where getId reads it back. The number must stay a 32-bit
    // integer, since "i" stores exactly four bytes through the pointer.
    return sd().sd_bus_message_read(value, "i", &bridgeOf(userdata).applicationId);
}

// The locale the application runs in for that category (AT-SPI's LocaleType: messages,
// collation, character types, money, numbers, time), as the C library holds it.
int getLocale(sd_bus_message* m, void*, sd_bus_error*) {
    // The position in this array is the number that the caller sends, so the order must not
    // change: 0 is messages and 5 is time.
    static constexpr int kCategories[] = {LC_MESSAGES, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    uint32_t type = 0;
    if (const int r = sd().sd_bus_message_read(m, "u", &type); r < 0) return r;
    // With a null locale, setlocale only reports the current setting and changes nothing. A type
    // of 6 or more gives an empty string instead of reading past the array.
    const char* locale = type < std::size(kCategories) ? std::setlocale(kCategories[type], nullptr) : nullptr;
    return sd().sd_bus_reply_method_return(m, "s", locale ? locale : "");
}

// Events are sent whether anyone listens or not: there are few.
int ignoreListener(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, ""); }

// No bus of the application's own: readers use the accessibility bus.
int getBusAddress(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "s", ""); }

// The constant flag tells clients that they may keep the value for good. Id does not carry it,
// because the registry sets it after the application has connected.
const sd_bus_vtable kApplicationVtable[] = {
    kVtableStart,
    SD_BUS_PROPERTY("ToolkitName", "s", getToolkitName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", getVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", getAtspiVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", getId, setId, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", getLocale, 0),
    SD_BUS_METHOD("RegisterEventListener", "s", "", ignoreListener, 0),
    SD_BUS_METHOD("DeregisterEventListener", "s", "", ignoreListener, 0),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", getBusAddress, 0),
    SD_BUS_VTABLE_END,
};

// --- org.a11y.atspi.Component ---

int getExtents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    uint32_t coordType = kScreen;
    if (const int r = sd().sd_bus_message_read(m, "u", &coordType); r < 0) return r;
    // A window without an X window has no rectangle; the reader then gets -1 in all four fields
    // instead of an error. getPosition and getSize do the same with their halves.
    const Rect rect = extentsOf(bridgeOf(userdata), *node, coordType).value_or(Rect{-1, -1, -1, -1});
    return sd().sd_bus_reply_method_return(m, "(iiii)", rect.x, rect.y, rect.cx, rect.cy);
}

int getPosition(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    uint32_t coordType = kScreen;
    if (const int r = sd().sd_bus_message_read(m, "u", &coordType); r < 0) return r;
    const Rect rect = extentsOf(bridgeOf(userdata), *node, coordType).value_or(Rect{-1, -1, -1, -1});
    return sd().sd_bus_reply_method_return(m, "ii", rect.x, rect.y);
}

int getSize(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    // The size is the same in each coordinate kind, so screen coordinates save the lookup of an
    // origin.
    const Rect rect = extentsOf(bridgeOf(userdata), *node, kScreen).value_or(Rect{-1, -1, -1, -1});
    return sd().sd_bus_reply_method_return(m, "ii", rect.cx, rect.cy);
}

int contains(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    int32_t x = 0, y = 0;
    uint32_t coordType = kScreen;
    if (const int r = sd().sd_bus_message_read(m, "iiu", &x, &y, &coordType); r < 0) return r;
    const auto rect = extentsOf(bridgeOf(userdata), *node, coordType);
    // The right and bottom edges are outside: with x 10 and cx 80, the points 10 to 89 are inside
    // and 90 is not. Adjacent windows thus never share a point. Without a rectangle the answer is
    // false.
    const bool inside = rect && x >= rect->x && y >= rect->y && x < rect->x + rect->cx && y < rect->y + rect->cy;
    return sd().sd_bus_reply_method_return(m, "b", inside);
}

// Looks one level down only and returns the first direct child that contains the point, in the
// source's order. A control has no children, so it always answers with the null reference.
int accessibleAtPoint(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    int32_t x = 0, y = 0;
    uint32_t coordType = kScreen;
    if (const int r = sd().sd_bus_message_read(m, "iiu", &x, &y, &coordType); r < 0) return r;
    Bridge& bridge = bridgeOf(userdata);
    for (HWND child : childrenOf(bridge, *node)) {
        const auto described = bridge.source().describe(child);
        // The list gives only handles, and a child is skipped if the source no longer knows it.
        if (!described) continue;
        // The child is measured in the coordinate kind of the point, so the two can be compared
        // without converting the point.
        const auto rect = extentsOf(bridge, Node{child, *described}, coordType);
        if (rect && x >= rect->x && y >= rect->y && x < rect->x + rect->cx && y < rect->y + rect->cy)
            return replyRef(m, {bridge.uniqueName(), bridge.pathOf(child)});
    }
    // A point on the frame but on none of its controls ends here: the reply is the null reference,
    // not the frame itself.
    return replyRef(m, {bridge.uniqueName(), {}});
}

int getLayer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    const uint32_t layer = node->window.kind == WidgetKind::Frame ? kLayerWindow : kLayerWidget;
    return sd().sd_bus_reply_method_return(m, "u", layer);
}

// The int16_t matches the type "n". In the same way the 1.0 in getAlpha has to stay a double,
// because sd-bus reads variadic arguments by their type string and converts nothing.
int getZOrder(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "n", int16_t{0}); }
int getAlpha(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "d", 1.0); }
// The program places its windows; a reader does not move, resize or focus them.
int refuse(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "b", 0); }

const sd_bus_vtable kComponentVtable[] = {
    kVtableStart,
    SD_BUS_METHOD("Contains", "iiu", "b", contains, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", accessibleAtPoint, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", getExtents, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", getPosition, 0),
    SD_BUS_METHOD("GetSize", "", "ii", getSize, 0),
    SD_BUS_METHOD("GetLayer", "", "u", getLayer, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", getZOrder, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", refuse, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", getAlpha, 0),
    SD_BUS_METHOD("SetExtents", "iiiiu", "b", refuse, 0),
    SD_BUS_METHOD("SetPosition", "iiu", "b", refuse, 0),
    SD_BUS_METHOD("SetSize", "ii", "b", refuse, 0),
    SD_BUS_METHOD("ScrollTo", "u", "b", refuse, 0),
    SD_BUS_METHOD("ScrollToPoint", "uii", "b", refuse, 0),
    SD_BUS_VTABLE_END,
};

// --- org.a11y.atspi.Action: a push button's one action, the click ---

int getActionCount(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Constant for every object that gets this far, because hasInterface offers the interface to
    // push buttons only.
    return sd().sd_bus_message_append(reply, "i", 1);
}

// Reads the action's index; false (after answering) for any but the one action.
std::optional<Node> actionOf(sd_bus_message* m, void* userdata, sd_bus_error* error, int& result) {
    // The common start of the handlers that take an action index. When it returns nullopt, result
    // holds what the handler must return at once: the error set for a vanished window or a wrong
    // index, or the code of a failed read.
    auto node = nodeOf(m, userdata);
    int32_t index = 0;
    if (!node) {
        result = gone(error);
        return std::nullopt;
    }
    if ((result = sd().sd_bus_message_read(m, "i", &index)) < 0) return std::nullopt;
    if (index != 0) {
        result = sd().sd_bus_error_set(error, "org.freedesktop.DBus.Error.InvalidArgs", "a push button has one action");
        return std::nullopt;
    }
    return node;
}

int getActionName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int result = 0;
    if (!actionOf(m, userdata, error, result)) return result;
    return sd().sd_bus_reply_method_return(m, "s", kClickName);
}

int getActionDescription(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int result = 0;
    if (!actionOf(m, userdata, error, result)) return result;
    return sd().sd_bus_reply_method_return(m, "s", kClickDescription);
}

int getKeyBinding(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int result = 0;
    const auto node = actionOf(m, userdata, error, result);
    if (!node) return result;
    return sd().sd_bus_reply_method_return(m, "s", keyBindingOf(node->window.text).c_str());
}

// Takes no index, so it looks up the node itself instead of going through actionOf. The 1 is the
// number of structures in the array, and its three strings follow.
int getActions(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto node = nodeOf(m, userdata);
    if (!node) return gone(error);
    return sd().sd_bus_reply_method_return(m, "a(sss)", 1, kClickName, kClickDescription,
                                      keyBindingOf(node->window.text).c_str());
}

// Answers true only when a press was handed to the Bridge. Pressing from inside this handler could
// end the program before the reader has its reply, so Bridge::process delivers the press later,
// after flushing the bus.
int doAction(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int result = 0;
    const auto node = actionOf(m, userdata, error, result);
    if (!node) return result;
    // As a click: a disabled button does nothing. The press is made once this answer is sent.
    const bool done = node->window.enabled && node->window.visible;
    if (done) bridgeOf(userdata).press(node->hwnd);
    return sd().sd_bus_reply_method_return(m, "b", done);
}

const sd_bus_vtable kActionVtable[] = {
    kVtableStart,
    SD_BUS_PROPERTY("NActions", "i", getActionCount, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetDescription", "i", "s", getActionDescription, 0),
    SD_BUS_METHOD("GetName", "i", "s", getActionName, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", getActionName, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", getKeyBinding, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", getActions, 0),
    SD_BUS_METHOD("DoAction", "i", "b", doAction, 0),
    SD_BUS_VTABLE_END,
};

// --- org.a11y.atspi.Cache: readers ask it for the whole tree at once when they first meet the
// application. It holds nothing: every object is answered when asked, and so is never stale.

int getItems(sd_bus_message* m, void*, sd_bus_error*) {
    // The long type string still has to be exact for an empty array, since readers check the
    // reply's signature.
    return sd().sd_bus_reply_method_return(m, "a((so)(so)(so)iiassusau)", 0);
}

const sd_bus_vtable kCacheVtable[] = {
    kVtableStart,
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", getItems, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

std::string spokenName(std::string_view label) { return core::parseMnemonic(label).shown; }

std::string keyBindingOf(std::string_view label) {
    // Alt with the letter, in lower case, as the frame's keys are matched (either case works).
    const std::string key = core::mnemonicKeyName(label);
    // A label without a mnemonic gives an empty binding, not a bare "<Alt>"; a key name of "s"
    // gives "<Alt>s".
    return key.empty() ? std::string() : "<Alt>" + key;
}

// Registers the tables and hands their slots to the caller, who must keep them: releasing a slot
// withdraws its table. On failure the slots added so far stay in the vector, and connect drops
// them with it.
bool serveObjects(sd_bus* bus, Bridge& bridge, std::vector<SlotPtr>& slots) {
    const std::pair<const char*, const sd_bus_vtable*> interfaces[] = {
        {kAccessible, kAccessibleVtable},
        {kApplication, kApplicationVtable},
        {kComponent, kComponentVtable},
        {kAction, kActionVtable},
    };
    for (const auto& [name, vtable] : interfaces) {
        sd_bus_slot* slot = nullptr;
        // One fallback per interface covers the application, the frames and the controls, so
        // windows can come and go without being registered or withdrawn one by one.
        if (sd().sd_bus_add_fallback_vtable(bus, &slot, kPrefix, name, vtable, find, &bridge) < 0) return false;
        slots.emplace_back(slot);
    }
    sd_bus_slot* slot = nullptr;
    // The cache sits at one fixed path outside kPrefix, so it is an ordinary object and needs no
    // find.
    if (sd().sd_bus_add_object_vtable(bus, &slot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", kCacheVtable,
                                      &bridge) < 0)
        return false;
    slots.emplace_back(slot);
    return true;
}

}  // namespace pm::x11::a11y
