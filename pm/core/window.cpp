// Windows: classes, creation and destruction, geometry, enabling and text.
#include "pm/core/window.h"

#include "pm/core/density.h"

#include <algorithm>
#include <utility>

namespace pm::core {
namespace {

// The classes every program has without registering them.
std::optional<WindowClass> builtinClass(std::string_view name) {
    if (name == WC_FRAME) return WindowClass{frameProc, 0, WidgetKind::Frame};
    if (name == WC_BUTTON) return WindowClass{buttonProc, 0, WidgetKind::PushButton};
    if (name == WC_STATIC) return WindowClass{staticProc, 0, WidgetKind::StaticText};
    return std::nullopt;
}

std::optional<WindowClass> lookupClass(State& st, std::string_view name) {
    if (auto builtin = builtinClass(name)) return builtin;
    auto it = st.classes.find(name);
    if (it == st.classes.end()) return std::nullopt;
    return it->second;
}

// The subtree under a window, parents before their children.
void collectSubtree(State& st, HWND hwnd, std::vector<HWND>& out) {
    Window* w = st.find(hwnd);
    if (!w) return;
    out.push_back(hwnd);
    for (HWND child : w->children) collectSubtree(st, child, out);
}

}  // namespace

std::string shownText(State& st, const Window& w) {
    // A control's label is the program's text in the person's language; a frame's title is
    // the product's name, and another program may look for it byte for byte: never translated.
    const bool label = w.kind == WidgetKind::PushButton || w.kind == WidgetKind::StaticText;
    return label && !w.text.empty() ? st.driver().translate(w.text) : w.text;
}

Window* frameOf(State& st, HWND hwnd) {
    Window* w = st.find(hwnd);
    while (w && w->parent != NULLHANDLE) w = st.find(w->parent);
    return w && w->kind == WidgetKind::Frame ? w : nullptr;
}

Look lookOf(State& st, const Window& w) {
    Look look;
    look.kind = w.kind;
    look.text = shownText(st, w);
    look.enabled = w.enabled;
    look.pressed = w.tracking && w.pointerInside;
    look.isDefault = (w.kind == WidgetKind::PushButton) && (w.style & BS_DEFAULT);
    look.focused = (w.kind == WidgetKind::PushButton) && hasFocus(st, w.hwnd);
    look.style = w.style;
    return look;
}

HWND createWindow(State& st, const NewWindow& spec) {
    auto cls = lookupClass(st, spec.className);
    if (!cls) {
        reportError("no window class \"" + std::string(spec.className) + "\" is registered");
        return NULLHANDLE;
    }
    Window* parent = nullptr;
    if (spec.parent != NULLHANDLE) {
        parent = st.find(spec.parent);
        if (!parent) {
            reportError("cannot create a window under a parent that does not exist");
            return NULLHANDLE;
        }
    } else if (cls->kind != WidgetKind::Frame) {
        reportError("only frame windows stand on the desktop");
        return NULLHANDLE;
    }

    auto w = std::make_unique<Window>();
    w->parent = spec.parent;
    w->owner = spec.owner;
    w->id = spec.id;
    w->style = spec.style;
    w->kind = cls->kind;
    w->proc = cls->proc;
    w->text = std::string(spec.text);
    w->x = spec.x;
    w->y = spec.y;
    w->cx = spec.cx;
    w->cy = spec.cy;
    w->visible = spec.style & WS_VISIBLE;
    w->enabled = !(spec.style & WS_DISABLED);
    w->frameFlags = spec.frameFlags;
    sizeControlToLabel(st, *w);  // made in the size its label needs, not grown once shown

    WindowSpec native;
    native.parent = spec.parent;
    native.kind = w->kind;
    native.id = w->id;
    native.frameFlags = w->frameFlags;
    native.text = shownText(st, *w);
    native.rect = nativeRect(st, *w);
    w->native = native.rect;
    native.visible = w->visible;
    const HWND hwnd = st.driver().createWindow(native);
    if (hwnd == NULLHANDLE) {
        reportError("the display could not create a window");
        return NULLHANDLE;
    }
    w->hwnd = hwnd;
    invalidate(*w);
    st.windows[hwnd] = std::move(w);
    if (parent) parent->children.push_back(hwnd);

    // A window procedure that answers WM_CREATE with TRUE refuses its creation.
    if (WinSendMsg(hwnd, WM_CREATE, spec.createData, MPVOID) != nullptr) {
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    // A control grows to hold its label; one larger than what the decorations left of its
    // frame's client area makes the frame grow.
    if (Window* made = st.find(hwnd)) {
        fitControlToLabel(st, *made);  // a label its WM_CREATE changed
        if (Window* frame = frameOfClientChild(st, *made)) fitClientToControls(st, *frame);
    }
    return hwnd;
}

}  // namespace pm::core

using namespace pm;
using namespace pm::core;

BOOL EXPENTRY WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG) {
    State* st = state();
    if (!st || hab != st->hab || !pszClassName || !*pszClassName || pszClassName[0] == '#' || !pfnWndProc)
        return FALSE;
    st->classes[pszClassName] = WindowClass{pfnWndProc, flStyle, WidgetKind::Client};
    return TRUE;
}

HWND EXPENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                              LONG cy, HWND hwndOwner, HWND, ULONG id, PVOID pCtlData, PVOID) {
    State* st = state();
    if (!st || !pszClass) return NULLHANDLE;
    NewWindow spec;
    spec.parent = hwndParent == HWND_DESKTOP ? NULLHANDLE : hwndParent;
    spec.owner = hwndOwner;
    spec.className = pszClass;
    spec.text = pszName ? pszName : "";
    spec.style = flStyle;
    spec.x = x;
    spec.y = y;
    spec.cx = std::max<LONG>(0, cx);
    spec.cy = std::max<LONG>(0, cy);
    spec.id = id;
    spec.createData = pCtlData;
    return createWindow(*st, spec);
}

BOOL EXPENTRY WinDestroyWindow(HWND hwnd) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return FALSE;
    const HWND parentHwnd = w->parent;
    std::vector<HWND> doomed;
    collectSubtree(*st, hwnd, doomed);
    for (HWND h : doomed) WinSendMsg(h, WM_DESTROY, MPVOID, MPVOID);

    // The display destroys the native subtree with its top.
    st->driver().destroyWindow(hwnd);
    if (Window* parent = st->find(parentHwnd)) std::erase(parent->children, hwnd);
    for (HWND h : doomed) {
        std::erase_if(st->timers, [h](const Timer& t) { return t.hwnd == h; });
        st->windows.erase(h);
    }
    return TRUE;
}

BOOL EXPENTRY WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return FALSE;
    if (fl & (SWP_MOVE | SWP_SIZE)) {
        if (fl & SWP_MOVE) {
            w->x = x;
            w->y = y;
        }
        bool resized = (fl & SWP_SIZE) && (cx != w->cx || cy != w->cy);
        if (fl & SWP_SIZE) {
            w->cx = std::max<LONG>(0, cx);
            w->cy = std::max<LONG>(0, cy);
            w->grownCx = w->grownCy = 0;  // the program's size, until its controls or label need more
        }
        if ((fl & SWP_SIZE) && fitControlToLabel(*st, *w)) resized = true;
        if (w->kind == WidgetKind::Frame) {
            // The client is placed once, by its frame's layout, not once more on the way.
            w->native = nativeRect(*st, *w);
            st->driver().setGeometry(hwnd, w->native);
            for (HWND child : w->children)
                if (Window* c = st->find(child); c && child != w->client) placeNative(*st, *c);
            layoutClient(*st, *w);
        } else {
            placeNative(*st, *w);
        }
        if (resized) {
            invalidate(*w);
            if (w->kind != WidgetKind::Frame) WinSendMsg(hwnd, WM_SIZE, MPVOID, MPFROM2SHORT(w->cx, w->cy));
            if (Window* frame = frameOfClientChild(*st, *w)) fitClientToControls(*st, *frame);
        }
    }
    if ((fl & SWP_SHOW) && !w->visible) {
        w->visible = true;
        st->driver().show(hwnd, true);
        // Some managers tell their decorations only once the frame is shown: the client area
        // the program reads next is the one the user sees.
        if (w->kind == WidgetKind::Frame) fitClientToControls(*st, *w);
    }
    if ((fl & SWP_HIDE) && w->visible) {
        w->visible = false;
        st->driver().show(hwnd, false);
    }
    if ((fl & SWP_ACTIVATE) && w->kind == WidgetKind::Frame) st->driver().activate(hwnd);
    if ((fl & SWP_MINIMIZE) && w->kind == WidgetKind::Frame) st->driver().minimize(hwnd);
    return TRUE;
}

BOOL EXPENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w || !prclDest) return FALSE;
    *prclDest = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

HWND EXPENTRY WinWindowFromID(HWND hwndParent, ULONG id) {
    State* st = state();
    Window* parent = st ? st->find(hwndParent) : nullptr;
    if (!parent) return NULLHANDLE;
    for (HWND child : parent->children)
        if (Window* c = st->find(child); c && c->id == id) return child;
    return NULLHANDLE;
}

BOOL EXPENTRY WinEnableWindow(HWND hwnd, BOOL fEnable) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return FALSE;
    const bool enable = fEnable != FALSE;
    if (w->enabled != enable) {
        w->enabled = enable;
        if (!enable) w->tracking = false;  // a disabled window takes no input, a held press included
        if (enable) w->style &= ~WS_DISABLED; else w->style |= WS_DISABLED;
        st->driver().setEnabled(hwnd, enable);
        invalidate(*w);
        // The focus may pass to or from it: the control that holds it now shows it.
        if (Window* frame = frameOf(*st, hwnd))
            if (Window* focus = st->find(focusOf(*st, *frame))) invalidate(*focus);
        WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(enable), MPVOID);
    }
    return TRUE;
}

BOOL EXPENTRY WinIsWindowEnabled(HWND hwnd) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    return w && w->enabled ? TRUE : FALSE;
}

BOOL EXPENTRY WinIsWindow(HAB, HWND hwnd) {
    State* st = state();
    return st && st->find(hwnd) ? TRUE : FALSE;
}

BOOL EXPENTRY WinSetWindowText(HWND hwnd, PCSZ pszText) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w) return FALSE;
    w->text = pszText ? pszText : "";
    st->driver().setText(hwnd, shownText(*st, *w));
    invalidate(*w);
    // Relabelled, a control holds its new label: larger or back towards the program's size.
    if (fitControlToLabel(*st, *w))
        if (Window* frame = frameOfClientChild(*st, *w)) fitClientToControls(*st, *frame);
    return TRUE;
}

PFNWP EXPENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w || !pfnwp) return nullptr;
    return std::exchange(w->proc, pfnwp);
}
