// entry_properties.h - the properties a switch-list entry is made of, in one table: each row
// says what is fetched and how what came back goes into the entry.
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace pm::x11 {

// At most this many bytes of a title are fetched: the layer keeps 63 of them, and a window
// with a megabyte of title must not cost a megabyte of traffic.
inline constexpr uint32_t kTitleFetchLongs = 64;

// An atom the layer interned (a member of Atoms), or one the protocol fixes.
struct AtomRef {
    xcb_atom_t Atoms::*interned = nullptr;
    xcb_atom_t fixed = XCB_ATOM_NONE;
    xcb_atom_t of(const Atoms& atoms) const { return interned ? atoms.*interned : fixed; }
};

// The 32-bit values of a property (none when it holds another format, or nothing).
template <class T>
std::vector<T> valuesOf(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return {};
    std::vector<T> values(static_cast<size_t>(xcb_get_property_value_length(r)) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(r), values.size() * sizeof(T));
    return values;
}

// Puts what a window's property holds into its entry. `value` is nullptr when the request
// failed; a property the window does not have comes back with type None.
using ApplyProperty = void (*)(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms);

// One property of another program's window that goes into its entry.
struct EntryProperty {
    AtomRef name;
    AtomRef type;    // XCB_GET_PROPERTY_TYPE_ANY: any type, judged when it is read
    uint32_t longs;  // how much of it is fetched
    ApplyProperty apply;
    // Gives the title only where the rows before it gave none: a read that knows those give one
    // may leave it out.
    bool titleFallback = false;
};

// The appliers of the rows below (entry_properties.cpp).
void applyNetWmName(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms);
void applyWmName(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms);
void applyNetWmState(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms);
void applyNetWmPid(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms);

// Every property an entry is read from. A look asks each of them of a window and applies what
// came back in this order; a change of any of them drops what was kept of that window, so that
// the next look reads it afresh: a property added here is read, applied and watched.
inline constexpr EntryProperty kEntryProperties[] = {
    {{&Atoms::_NET_WM_NAME}, {&Atoms::UTF8_STRING}, kTitleFetchLongs, applyNetWmName, false},
    // After _NET_WM_NAME: it gives the title only where that one gave none.
    {{.fixed = XCB_ATOM_WM_NAME}, {.fixed = XCB_GET_PROPERTY_TYPE_ANY}, kTitleFetchLongs, applyWmName, true},
    {{&Atoms::_NET_WM_STATE}, {.fixed = XCB_ATOM_ATOM}, 32, applyNetWmState, false},
    {{&Atoms::_NET_WM_PID}, {.fixed = XCB_ATOM_CARDINAL}, 1, applyNetWmPid, false},
};
inline constexpr size_t kEntryPropertyCount = std::size(kEntryProperties);

// Whether a change of the property `atom` changes an entry.
inline bool changesEntry(xcb_atom_t atom, const Atoms& atoms) {
    for (const EntryProperty& p : kEntryProperties)
        if (p.name.of(atoms) == atom) return true;
    return false;
}

}  // namespace pm::x11
