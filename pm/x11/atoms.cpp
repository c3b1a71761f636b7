// atoms.cpp - interning all atoms with one round trip: every request first, then every reply.
#include "pm/x11/atoms.h"

#include "pm/x11/xcb_ptr.h"

#include <cstring>

namespace pm::x11 {

Atoms internAtoms(xcb_connection_t* c) {
    struct Pending {
        xcb_atom_t* slot;
        xcb_intern_atom_cookie_t cookie;
    };
    Atoms atoms;
#define PM_X11_ATOM_REQUEST(name) \
    Pending{&atoms.name, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(#name)), #name)},
    Pending pending[] = {PM_X11_ATOMS(PM_X11_ATOM_REQUEST)};
#undef PM_X11_ATOM_REQUEST
    for (auto& p : pending) {
        if (auto r = reply<xcb_intern_atom_reply_t>(c, p.cookie, xcb_intern_atom_reply)) *p.slot = r->atom;
    }
    return atoms;
}

}  // namespace pm::x11
