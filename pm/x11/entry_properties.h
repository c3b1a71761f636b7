// entry_properties.h - the properties a switch-list entry is made of, in one table.
#pragma once

#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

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

// One property of another program's window that goes into its entry.
struct EntryProperty {
    AtomRef name;
    AtomRef type;    // XCB_GET_PROPERTY_TYPE_ANY: any type, judged when it is read
    uint32_t longs;  // how much of it is fetched
};

// Where each property stands in kEntryProperties, and so in a probe's requests.
enum EntryField : size_t { kNetWmName, kWmName, kNetWmState, kNetWmPid, kEntryFieldCount };

// Every property an entry is read from. A look asks each of them of a window, and a change of
// any of them drops what was kept of that window, so that the next look reads it afresh: a
// property added here is both read and watched.
inline constexpr std::array<EntryProperty, kEntryFieldCount> kEntryProperties{{
    {{&Atoms::_NET_WM_NAME}, {&Atoms::UTF8_STRING}, kTitleFetchLongs},                  // kNetWmName
    {{.fixed = XCB_ATOM_WM_NAME}, {.fixed = XCB_GET_PROPERTY_TYPE_ANY}, kTitleFetchLongs},  // kWmName
    {{&Atoms::_NET_WM_STATE}, {.fixed = XCB_ATOM_ATOM}, 32},                              // kNetWmState
    {{&Atoms::_NET_WM_PID}, {.fixed = XCB_ATOM_CARDINAL}, 1},                             // kNetWmPid
}};
static_assert(kEntryProperties[kNetWmName].name.interned == &Atoms::_NET_WM_NAME &&
              kEntryProperties[kWmName].name.fixed == XCB_ATOM_WM_NAME &&
              kEntryProperties[kNetWmState].name.interned == &Atoms::_NET_WM_STATE &&
              kEntryProperties[kNetWmPid].name.interned == &Atoms::_NET_WM_PID);

// Whether a change of the property `atom` changes an entry.
inline bool changesEntry(xcb_atom_t atom, const Atoms& atoms) {
    for (const EntryProperty& p : kEntryProperties)
        if (p.name.of(atoms) == atom) return true;
    return false;
}

}  // namespace pm::x11
