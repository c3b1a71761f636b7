// entry_properties.cpp - how each property of another program's window goes into its entry.
#include "pm/x11/entry_properties.h"

#include <algorithm>
#include <span>
#include <vector>

namespace pm::x11 {
namespace {

std::span<const uint8_t> bytesOf(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return {};
    return {static_cast<const uint8_t*>(xcb_get_property_value(r)),
            static_cast<size_t>(xcb_get_property_value_length(r))};
}

// WM_NAME is text (ICCCM): in Latin-1, compound text or, as many programs set it, UTF-8. A
// WM_NAME of any other type holds no title, whatever its bytes spell.
bool isText(const Atoms& atoms, const xcb_get_property_reply_t* r) {
    return r && (r->type == XCB_ATOM_STRING || r->type == atoms.UTF8_STRING || r->type == atoms.COMPOUND_TEXT);
}

void setTitle(SwitchEntry& entry, const xcb_get_property_reply_t* r) {
    const auto bytes = bytesOf(r);
    entry.title.assign(bytes.begin(), bytes.end());
    // What was fetched is the start of a longer title: its NULs are inside it, not at its end.
    entry.titleContinues = !bytes.empty() && r->bytes_after > 0;
}

}  // namespace

void applyNetWmName(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms&) {
    if (!bytesOf(value).empty()) setTitle(entry, value);
}

void applyWmName(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms) {
    if (entry.title.empty() && isText(atoms, value)) setTitle(entry, value);
}

void applyNetWmState(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms& atoms) {
    const auto states = valuesOf<xcb_atom_t>(value);
    entry.hidden = std::ranges::find(states, atoms._NET_WM_STATE_SKIP_TASKBAR) != states.end();
}

void applyNetWmPid(SwitchEntry& entry, const xcb_get_property_reply_t* value, const Atoms&) {
    if (const auto pids = valuesOf<uint32_t>(value); !pids.empty()) entry.pid = pids.front();
}

}  // namespace pm::x11
