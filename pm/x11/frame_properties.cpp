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
    const std::string className = moduleInfo().name ? moduleInfo().name : "";
    std::string instance = className;
    std::ranges::transform(instance, instance.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const std::string value = instance + '\0' + className + '\0';
    xcb_icccm_set_wm_class(c, window, static_cast<uint32_t>(value.size()), value.data());
}

void setMachineAndPid(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window) {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        xcb_icccm_set_wm_client_machine(c, window, XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(host)), host);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

}  // namespace

MotifHints motifHintsFor(ULONG frameFlags) {
    MotifHints h;
    h.functions = MotifHints::kFuncMove;
    if (frameFlags & FCF_TITLEBAR) h.decorations |= MotifHints::kDecorTitle;
    if (frameFlags & (FCF_DLGBORDER | FCF_SIZEBORDER)) h.decorations |= MotifHints::kDecorBorder;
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

void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title) {
    const auto length = static_cast<uint32_t>(title.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, 8, length,
                        title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title.data());
}

void setFixedGeometryHints(xcb_connection_t* c, xcb_window_t window, const Rect& inner) {
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, inner.x, inner.y);
    hints.flags |= XCB_ICCCM_SIZE_HINT_P_POSITION;
    xcb_icccm_size_hints_set_size(&hints, 1, inner.cx, inner.cy);
    xcb_icccm_size_hints_set_min_size(&hints, inner.cx, inner.cy);
    xcb_icccm_size_hints_set_max_size(&hints, inner.cx, inner.cy);
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
    xcb_icccm_set_wm_normal_hints(c, window, &hints);
}

void setFrameProperties(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, const WindowSpec& spec) {
    setTitle(c, atoms, window, spec.text);
    setClass(c, window);
    setMachineAndPid(c, atoms, window);

    xcb_atom_t protocols[] = {atoms.WM_DELETE_WINDOW};
    xcb_icccm_set_wm_protocols(c, window, atoms.WM_PROTOCOLS, 1, protocols);

    xcb_icccm_wm_hints_t wmHints{};
    xcb_icccm_wm_hints_set_input(&wmHints, 1);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(c, window, &wmHints);

    const MotifHints motif = motifHintsFor(spec.frameFlags);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms._MOTIF_WM_HINTS, atoms._MOTIF_WM_HINTS, 32, 5, &motif);

    setAtoms(c, window, atoms._NET_WM_WINDOW_TYPE, {atoms._NET_WM_WINDOW_TYPE_NORMAL});
    if (!(spec.frameFlags & FCF_TASKLIST)) setAtoms(c, window, atoms._NET_WM_STATE, {atoms._NET_WM_STATE_SKIP_TASKBAR});
}

}  // namespace pm::x11
