// frame_properties.h - what a frame tells the window manager about itself (ICCCM, EWMH, Motif).
#pragma once

#include "pm/driver.h"
#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <string_view>

namespace pm::x11 {

// _MOTIF_WM_HINTS, five CARDINALs: flags, functions, decorations, input mode, status.
struct MotifHints {
    static constexpr uint32_t kFunctions = 1, kDecorations = 2;
    static constexpr uint32_t kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
    static constexpr uint32_t kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8, kDecorMenu = 16,
                              kDecorMinimize = 32, kDecorMaximize = 64;
    uint32_t flags = kFunctions | kDecorations;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    uint32_t inputMode = 0;
    uint32_t status = 0;
};

// The decorations and functions a frame asks for, from its FCF_* flags: closing belongs to
// the system menu, so a frame without one offers no close button.
MotifHints motifHintsFor(ULONG frameFlags);

// Every property a new frame needs before it is mapped: class, protocols, decorations,
// type, pid, title, and whether the task list shows it.
void setFrameProperties(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, const WindowSpec& spec);

// The UTF-8 `utf8` in ISO Latin-1 as WM_NAME's STRING holds it (its graphic characters, tab and
// newline), or nullopt when it has another character or is not UTF-8.
std::optional<std::string> latin1Of(std::string_view utf8);

// _NET_WM_NAME (UTF-8) and WM_NAME: a STRING in Latin-1 when the title can be, else UTF8_STRING.
void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title);

// WM_NORMAL_HINTS of a fixed-size frame whose client area is `inner`, placed by the program.
void setFixedGeometryHints(xcb_connection_t* c, xcb_window_t window, const Rect& inner);

}  // namespace pm::x11
