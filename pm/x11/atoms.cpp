// atoms.cpp - interning all atoms with one round trip: every request first, then every reply.
#include "pm/x11/atoms.h"

#include "pm/x11/xcb_ptr.h"

#include <cstring>

namespace pm::x11 {

// Turns atom names into ids in two halves joined by a struct of cookies, one per name in
// PM_X11_ATOMS, so other requests can be sent between them; each cookie is collected once, on the
// connection that issued it.
Atoms internAtoms(xcb_connection_t* c) { return collectAtoms(c, requestAtoms(c)); }

AtomRequests requestAtoms(xcb_connection_t* c) {
    AtomRequests requests;
// The 0 (only_if_exists) makes the server create an atom it does not know yet.
#define PM_X11_ATOM_REQUEST(name) \
    requests.name = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(#name)), #name);
    PM_X11_ATOMS(PM_X11_ATOM_REQUEST)
#undef PM_X11_ATOM_REQUEST
    return requests;
}

Atoms collectAtoms(xcb_connection_t* c, const AtomRequests& requests) {
    Atoms atoms;
// A failed reply leaves this field at XCB_ATOM_NONE and the rest are still collected.
#define PM_X11_ATOM_COLLECT(name) \
    if (auto r = reply<xcb_intern_atom_reply_t>(c, requests.name, xcb_intern_atom_reply)) atoms.name = r->atom;
    PM_X11_ATOMS(PM_X11_ATOM_COLLECT)
#undef PM_X11_ATOM_COLLECT
    return atoms;
}

xcb_intern_atom_cookie_t internAtom(xcb_connection_t* c, std::string_view name) {
    // The length travels with the pointer, so the name needs no terminating null.
    return xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data());
}

xcb_atom_t atomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    const auto r = reply<xcb_intern_atom_reply_t>(c, cookie, xcb_intern_atom_reply);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

int screenNumber(xcb_connection_t* c, const xcb_screen_t& screen) {
    int number = 0;
    // Roots are counted in setup order: a match on the second gives 1.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number)
        if (it.data->root == screen.root) return number;
    return 0;
}

}  // namespace pm::x11
