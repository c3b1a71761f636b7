// The standard frame window: decorations by the display, a client window of the
// program's class, its accelerator table and icon, and the frame's own messages.
#include "pm/core/accelerator.h"
#include "pm/core/window.h"
#include "pm/icon.h"
#include "pm/resources.h"

#include <algorithm>

namespace pm::core {
namespace {

bool loadAccelerators(Window& frame, ULONG id) {
    std::string error;
    auto table = readAccelTable(findResource(RT_ACCELTABLE, id), error);
    if (!table) {
        reportError("accelerator table " + std::to_string(id) + ": " +
                    (findResource(RT_ACCELTABLE, id).empty() ? "not in the executable" : error));
        return false;
    }
    frame.accelerators = std::move(*table);
    return true;
}

void loadIcon(State& st, HWND frame, ULONG id) {
    auto data = findResource(RT_POINTER, id);
    if (data.empty()) {
        reportError("icon " + std::to_string(id) + ": not in the executable");
        return;
    }
    auto result = readIcon(data);
    if (!result) {
        reportError("icon " + std::to_string(id) + ": " + result.error);
        return;
    }
    // Desktops show colour icons; the monochrome images are for displays without colour.
    const bool anyColour = std::any_of(result.icon.entries.begin(), result.icon.entries.end(),
                                       [](const IconFile::Entry& e) { return e.color; });
    std::vector<IconImage> images;
    for (auto& entry : result.icon.entries)
        if (entry.color || !anyColour) images.push_back(std::move(entry.image));
    st.driver().setIcon(frame, images);
}

}  // namespace

MRESULT EXPENTRY frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    State* st = state();
    Window* frame = st ? st->find(hwnd) : nullptr;
    if (!frame) return nullptr;
    switch (msg) {
    case WM_COMMAND:
        // Commands, from accelerators or posted by others, are the client's business.
        if (frame->client != NULLHANDLE) return WinSendMsg(frame->client, msg, mp1, mp2);
        return nullptr;
    case WM_CLOSE:
        if (frame->client != NULLHANDLE) return WinSendMsg(frame->client, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SYSCOMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case SC_MINIMIZE:
            st->driver().minimize(hwnd);
            break;
        case SC_RESTORE:
            WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
            break;
        case SC_CLOSE:
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            break;
        default:
            break;
        }
        return nullptr;
    case WM_CHAR:
        return MRFROMLONG(frameKey(*st, *frame, SHORT2FROMMP(mp2), SHORT2FROMMP(mp1)));
    case WM_PAINT:
        // The display draws the decorations; the client area is the client's.
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core

using namespace pm;
using namespace pm::core;

HWND EXPENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                                 PCSZ pszTitle, ULONG flClientStyle, HMODULE, ULONG idResources,
                                 PHWND phwndClient) {
    if (phwndClient) *phwndClient = NULLHANDLE;
    State* st = state();
    if (!st) return NULLHANDLE;
    if (hwndParent != HWND_DESKTOP && hwndParent != NULLHANDLE) {
        reportError("frame windows stand on the desktop only");
        return NULLHANDLE;
    }
    const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
    if (pszClientClass && *pszClientClass && !st->classes.contains(std::string_view(pszClientClass))) {
        reportError(std::string("no window class \"") + pszClientClass + "\" is registered");
        return NULLHANDLE;
    }

    NewWindow spec;
    spec.className = WC_FRAME;
    spec.text = pszTitle ? pszTitle : "";
    spec.style = flStyle & ~WS_VISIBLE;  // shown once complete
    spec.id = idResources;
    spec.frameFlags = flags;
    const HWND hwndFrame = createWindow(*st, spec);
    if (hwndFrame == NULLHANDLE) return NULLHANDLE;

    // Without its accelerator table the frame would not answer the keys the program relies
    // on, so it is not made; an icon that cannot be read only leaves the frame without one.
    if ((flags & FCF_ACCELTABLE) && !loadAccelerators(*st->find(hwndFrame), idResources)) {
        WinDestroyWindow(hwndFrame);
        return NULLHANDLE;
    }
    if (flags & FCF_ICON) loadIcon(*st, hwndFrame, idResources);

    if (pszClientClass && *pszClientClass) {
        NewWindow client;
        client.parent = hwndFrame;
        client.owner = hwndFrame;
        client.className = pszClientClass;
        client.style = flClientStyle | WS_VISIBLE;
        client.id = FID_CLIENT;
        const HWND hwndClient = createWindow(*st, client);
        if (hwndClient == NULLHANDLE) {
            WinDestroyWindow(hwndFrame);
            return NULLHANDLE;
        }
        Window* frame = st->find(hwndFrame);
        frame->client = hwndClient;
        layoutClient(*st, *frame);
        if (phwndClient) *phwndClient = hwndClient;
    }
    if (flStyle & WS_VISIBLE) WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW);
    return hwndFrame;
}
