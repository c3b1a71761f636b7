// frame_properties.cpp - setting a frame's window-manager properties.
#include "pm/x11/frame_properties.h"

#include "pm/resources.h"

#include <xcb/xcb_icccm.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace pm::x11 {
namespace {

void setAtoms(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// WM_CLASS: instance and class, each NUL-terminated: "vesk2\0VESK2\0".
void setClass(xcb_connection_t* c, xcb_window_t window) {
    // A module without a name gives two empty strings, so the value is then just two NULs.
    const std::string className = moduleInfo().name ? moduleInfo().name : "";
    std::string instance = className;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::ranges::transform(instance, instance.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // The size counts both NULs: "VESK2" gives 12 bytes.
    const std::string value = instance + '\0' + className + '\0';
    xcb_icccm_set_wm_class(c, window, static_cast<uint32_t>(value.size()), value.data());
}

void setMachineAndPid(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window) {
    // Zeroed and filled to one byte less than its size, so a host name cut to fit still ends in a
    // NUL for strlen.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        xcb_icccm_set_wm_client_machine(c, window, XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(host)), host);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

}  // namespace

// Moving is granted whatever the flags; the rest is added flag by flag. FCF_TITLEBAR with
// FCF_SYSMENU, for example, gives decorations 8 | 16 = 24 and functions 4 | 32 = 36.
MotifHints motifHintsFor(ULONG frameFlags) {
    MotifHints h;
    h.functions = MotifHints::kFuncMove;
    if (frameFlags & FCF_TITLEBAR) h.decorations |= MotifHints::kDecorTitle;
    if (frameFlags & (FCF_DLGBORDER | FCF_SIZEBORDER)) h.decorations |= MotifHints::kDecorBorder;
    // A sizing border brings the plain border as well: decorations 2 | 4 = 6, functions 4 | 2 = 6.
    if (frameFlags & FCF_SIZEBORDER) {
        h.decorations |= MotifHints::kDecorResizeHandle;
        h.functions |= MotifHints::kFuncResize;
    }
    if (frameFlags & (FCF_HIDEBUTTON | FCF_MINBUTTON)) {
        h.decorations |= MotifHints::kDecorMinimize;
        h.functions |= MotifHints::kFuncMinimize;
    }
    if (frameFlags & FCF_MAXBUTTON) {
        h.decorations |= MotifHints::kDecorMaximize;
        h.functions |= MotifHints::kFuncMaximize;
    }
    if (frameFlags & FCF_SYSMENU) {
        h.decorations |= MotifHints::kDecorMenu;
        h.functions |= MotifHints::kFuncClose;
    }
    return h;
}

// One character that doesn't fit rejects the whole title, so a caller never gets a partly
// converted one. An empty title converts to an empty string, not to nullopt.
std::optional<std::string> latin1Of(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        uint32_t ch = lead;
        if (lead >= 0x80) {
            // Latin-1 beyond ASCII is two bytes in UTF-8, C2 or C3 then a continuation byte;
            // anything longer is a character outside it, anything else not UTF-8.
            if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
            // Moves `i` onto the continuation byte, so that the loop's own step then goes to the
            // next character.
            const auto next = static_cast<unsigned char>(utf8[++i]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9, an e with an acute accent. C2 80 to C2 9F decode
            // to 0x80 to 0x9F, controls that the test below refuses.
            ch = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
        }
        // ICCCM's STRING: Latin-1's graphic characters, space, tab and newline; no other controls.
        const bool graphic = (ch >= 0x20 && ch < 0x7F) || ch >= 0xA0 || ch == '\t' || ch == '\n';
        if (!graphic) return std::nullopt;
        latin1 += static_cast<char>(ch);
    }
    return latin1;
}

void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // WM_NAME is typed as what it holds. A title outside Latin-1 stays UTF-8, typed UTF8_STRING
    // as most toolkits of today set it and as managers and switch lists read it; COMPOUND_TEXT
    // would need an ISO 2022 encoder for each script, and its readers decode it less often.
    const std::optional<std::string> latin1 = latin1Of(title);
    // `value` points into `latin1` or the caller's title and owns nothing, so `latin1` has to live
    // until the property request has copied the bytes.
    const std::string_view value = latin1 ? std::string_view(*latin1) : title;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        latin1 ? xcb_atom_t{XCB_ATOM_STRING} : atoms.UTF8_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
}

void setFixedGeometryHints(xcb_connection_t* c, xcb_window_t window, const Rect& inner) {
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, inner.x, inner.y);
    // The call above, given 1, marks the position as the user's; this adds the program's flag, so
    // both are set. It comes after because that call resets the two flags.
    hints.flags |= XCB_ICCCM_SIZE_HINT_P_POSITION;
    xcb_icccm_size_hints_set_size(&hints, 1, inner.cx, inner.cy);
    // Equal minimum and maximum sizes tell the manager that the window can't be resized.
    xcb_icccm_size_hints_set_min_size(&hints, inner.cx, inner.cy);
    xcb_icccm_size_hints_set_max_size(&hints, inner.cx, inner.cy);
    // Makes the top left corner the reference point when the manager adds its decorations around
    // the window.
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
    xcb_icccm_set_wm_normal_hints(c, window, &hints);
}

// These requests are unchecked and not flushed here: a failure comes back later as an error in the
// event stream, and the caller has to flush.
void setFrameProperties(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, const WindowSpec& spec) {
    setTitle(c, atoms, window, spec.text);
    setClass(c, window);
    setMachineAndPid(c, atoms, window);

    // With this protocol listed, a manager asked to close the frame sends it a message; without
    // it, managers usually cut off the client's connection.
    xcb_atom_t protocols[] = {atoms.WM_DELETE_WINDOW};
    xcb_icccm_set_wm_protocols(c, window, atoms.WM_PROTOCOLS, 1, protocols);

    xcb_icccm_wm_hints_t wmHints{};
    // Input set to 1, with no WM_TAKE_FOCUS among the protocols, leaves it to the manager to give
    // the frame the keyboard focus.
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(c, window, &wmHints);

    const MotifHints motif = motifHintsFor(spec.frameFlags);
    // The struct is sent as it lies in memory: 5 is its number of 32-bit fields, so their order
    // and count must stay as the property defines them. The atom serves as both name and type.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._MOTIF_WM_HINTS, atoms._MOTIF_WM_HINTS, 32, 5, &motif);

    setAtoms(c, window, atoms._NET_WM_WINDOW_TYPE, {atoms._NET_WM_WINDOW_TYPE_NORMAL});
    // Written only for a frame without FCF_TASKLIST; otherwise no state is set here.
    // applyNetWmState() looks for this same atom to mark an entry hidden.
    if (!(spec.frameFlags & FCF_TASKLIST)) setAtoms(c, window, atoms._NET_WM_STATE, {atoms._NET_WM_STATE_SKIP_TASKBAR});
}

}  // namespace pm::x11
