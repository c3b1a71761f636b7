// window_manager.cpp - detecting an EWMH window manager and asking it about decorations.
#include "pm/x11/window_manager.h"

#include "pm/printable.h"
#include "pm/x11/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pm::x11 {
namespace {

// Decides whether an EWMH manager runs by comparing the check window the root names with what that
// window says of itself. Requests go out first and replies are read later; the first look may
// leave its confirmation in held_, which is read before checkWindow_ is next relied on. A watch on
// the confirmed window then backs steady_, which note() clears when an event casts doubt on it.
// The free functions read frame extents and atom lists, and send messages to the manager through
// the root.
xcb_get_property_cookie_t requestCheck(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window) {
    return xcb_get_property(c, 0, window, atoms._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
}

xcb_window_t collectCheck(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto r = reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
    return windowFromProperty(r.get());
}

}  // namespace

xcb_window_t windowFromProperty(const xcb_get_property_reply_t* reply) {
    // A property that is not set still brings a reply, with type None, so the type test turns it
    // away like a failed read.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return XCB_WINDOW_NONE;
    xcb_window_t window;
    std::memcpy(&window, xcb_get_property_value(reply), sizeof window);
    return window;
}

ManagerWatch::Look ManagerWatch::request(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root) {
    // The held answer decides checkWindow_, and with it whether a second request is sent and to
    // which window.
    confirmHeld();
    Look look{requestCheck(c, atoms, root), std::nullopt};
    if (checkWindow_ != XCB_WINDOW_NONE) look.known = requestCheck(c, atoms, checkWindow_);
    return look;
}

bool ManagerWatch::collect(xcb_connection_t* c, const Atoms& atoms, Look& look) {
    const bool running = confirm(c, atoms, look);
    // told_ starts empty, which differs even from none, so the first look is told when no manager
    // runs too.
    if (debugging() && told_ != checkWindow_) tell(c, atoms);
    return running;
}

xcb_window_t ManagerWatch::lookAtRoot(xcb_connection_t* c, const Atoms& atoms, Look& look) {
    confirmHeld();
    const xcb_window_t named = collectCheck(c, look.root);
    if (look.known) collectCheck(c, *look.known);  // the root's answer decides: confirmed again below
    checkWindow_ = XCB_WINDOW_NONE;
    // Until this answer is read checkWindow_ stays none. The connection and the atoms are kept as
    // pointers and must outlive the wait.
    if (named != XCB_WINDOW_NONE) held_ = HeldConfirmation{c, &atoms, named, requestCheck(c, atoms, named)};
    // A program debugged tells the manager as it connects: the name costs a round trip anyway.
    if (debugging()) confirmHeld();
    if (debugging() && told_ != checkWindow_) tell(c, atoms);
    return named;
}

void ManagerWatch::confirmHeld() {
    if (!held_) return;
    const HeldConfirmation h = *held_;
    // A cookie's reply can be taken once, so the record goes before it is used.
    held_.reset();
    // A manager that died leaves the root's property behind: the window it names must say the same.
    checkWindow_ = collectCheck(h.c, h.cookie) == h.named ? h.named : xcb_window_t{XCB_WINDOW_NONE};
    if (debugging() && told_ != checkWindow_) tell(h.c, *h.atoms);
}

bool ManagerWatch::confirm(xcb_connection_t* c, const Atoms& atoms, Look& look) {
    const xcb_window_t named = collectCheck(c, look.root);
    const xcb_window_t knownSays = look.known ? collectCheck(c, *look.known) : xcb_window_t{XCB_WINDOW_NONE};
    // If 0x400001 was confirmed and both replies name it again, no further trip is needed. If the
    // root now names 0x600001, the old window is dropped and the new one is asked.
    if (named != XCB_WINDOW_NONE && named == checkWindow_ && knownSays == checkWindow_) return true;
    checkWindow_ = XCB_WINDOW_NONE;
    if (named == XCB_WINDOW_NONE) return false;
    // A different check window than last time: a new manager, or the first look. One more trip.
    if (collectCheck(c, requestCheck(c, atoms, named)) != named) return false;
    checkWindow_ = named;
    return true;
}

void ManagerWatch::watch(xcb_connection_t* c, uint32_t mask, bool selectable) {
    confirmHeld();
    // Unchecked, as the switch list's cache selects: a refusal comes among the events.
    if (checkWindow_ != watched_ && checkWindow_ != XCB_WINDOW_NONE && selectable)
        watchSequence_ = xcb_change_window_attributes(c, checkWindow_, XCB_CW_EVENT_MASK, &mask).sequence;
    // Follows checkWindow_ even when nothing was selected, so settle() can find one of this
    // connection's own windows steady as well.
    watched_ = checkWindow_;
}

bool ManagerWatch::refusesWatch(const xcb_generic_error_t& error) const {
    // An error about the same window from another request has a different sequence number and
    // leaves the watch alone.
    return error.error_code == XCB_WINDOW && error.major_code == XCB_CHANGE_WINDOW_ATTRIBUTES &&
           error.resource_id == watched_ && error.full_sequence == watchSequence_;
}

void ManagerWatch::note(const xcb_generic_event_t& event, const Atoms& atoms) {
    if (watched_ == XCB_WINDOW_NONE) return;
    // The top bit marks events sent by SendEvent; without it they are handled like the server's
    // own. Type 0 is an error.
    switch (event.response_type & 0x7F) {
    case 0:
        if (refusesWatch(reinterpret_cast<const xcb_generic_error_t&>(event))) {
            // With none watched, the next watch() selects afresh if a check window is confirmed by
            // then.
            watched_ = XCB_WINDOW_NONE;
            steady_ = false;
        }
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        // The selection still stands, so watched_ is kept: a full look that confirms the same
        // window can make it steady again.
        if (e.window == watched_ && e.atom == atoms._NET_SUPPORTING_WM_CHECK) steady_ = false;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == watched_) {
            watched_ = XCB_WINDOW_NONE;
            steady_ = false;
        }
        break;
    default:
        break;
    }
}

void ManagerWatch::tell(xcb_connection_t* c, const Atoms& atoms) {
    told_ = checkWindow_;
    if (checkWindow_ == XCB_WINDOW_NONE) {
        debugLine("window manager: none");
        return;
    }
    // EWMH: the manager names itself in _NET_WM_NAME of its check window.
    constexpr uint32_t kNameWords = 16;
    // The length is in 4-byte units: 16 of them bring at most 64 bytes of the name.
    auto r = reply<xcb_get_property_reply_t>(
        c, xcb_get_property(c, 0, checkWindow_, atoms._NET_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameWords),
        xcb_get_property_reply);
    const int length = r && r->format == 8 ? xcb_get_property_value_length(r.get()) : 0;
    const std::string name = length > 0 ? quotedBytes({static_cast<const char*>(xcb_get_property_value(r.get())),
                                                       static_cast<size_t>(length)})
                                        : std::string("with no name");
    debugLine("window manager: %s (check window 0x%08x)", name.c_str(), checkWindow_);
}

std::optional<Extents> readFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window) {
    return collectFrameExtents(c, askFrameExtents(c, atoms, window));
}

xcb_get_property_cookie_t askFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window) {
    return xcb_get_property(c, 0, window, atoms._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4);
}

bool listsAtom(const xcb_get_property_reply_t* supported, xcb_atom_t atom) {
    if (!supported || supported->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
    // The reply's length is in bytes, so 40 bytes give 10 atoms. An atom beyond the part the
    // caller fetched is not found.
    const auto count = static_cast<size_t>(xcb_get_property_value_length(supported)) / sizeof(xcb_atom_t);
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

std::optional<Extents> collectFrameExtents(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto r = reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
    // Four 32-bit values take 16 bytes; anything shorter counts as not set, which keeps the copy
    // below inside the reply.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 16) return std::nullopt;
    uint32_t v[4];
    std::memcpy(v, xcb_get_property_value(r.get()), sizeof v);
    // A sane manager sends small values; a hostile one must not make the window vanish.
    auto clamp = [](uint32_t x) { return static_cast<int>(std::min<uint32_t>(x, 1000)); };
    // Limited while still unsigned: 28 stays 28, and 0xFFFFFFFF becomes 1000 where a cast alone
    // would give -1.
    return Extents{clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3])};
}

void sendToManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                   std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // The event holds five values: those not given stay 0, and a sixth would be dropped.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), event.data.data32);
    // The root is only the destination, where a manager selects the redirect mask; the window the
    // message is about travels in the event itself.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// No reply comes back: the extents appear later as a property of the window, to be read with
// readFrameExtents() or its split form.
void requestFrameExtents(xcb_connection_t* c, const Atoms& atoms, xcb_window_t root, xcb_window_t window) {
    sendToManager(c, root, window, atoms._NET_REQUEST_FRAME_EXTENTS, {});
}

}  // namespace pm::x11
