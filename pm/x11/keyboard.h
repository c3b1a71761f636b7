// keyboard.h - turning X key events into characters and modifiers with xkbcommon.
#pragma once

#include "pm/pm.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

namespace pm::x11 {

struct XkbContextDeleter {
    void operator()(xkb_context* p) const noexcept { xkb_context_unref(p); }
};
struct XkbKeymapDeleter {
    void operator()(xkb_keymap* p) const noexcept { xkb_keymap_unref(p); }
};
struct XkbStateDeleter {
    void operator()(xkb_state* p) const noexcept { xkb_state_unref(p); }
};

struct KeyPress {
    uint32_t codepoint = 0;  // what the layout produces; 0 if nothing
    ULONG virtualKey = 0;    // VK_* or 0
    ULONG modifiers = 0;     // KeyModifier bits
};

class Keyboard {
public:
    // The server's keyboard, or nullptr when it has no XKB extension.
    static std::unique_ptr<Keyboard> open(xcb_connection_t* c);

    // Reads the keymap again (the server said it changed).
    void reload();

    // The key `keycode` pressed with the core modifier and group bits `state` of its event.
    KeyPress translate(xcb_keycode_t keycode, uint16_t state);

private:
    Keyboard(xcb_connection_t* c, int32_t device, std::unique_ptr<xkb_context, XkbContextDeleter> context);

    xcb_connection_t* connection_;  // not owned: the driver's
    int32_t device_;
    std::unique_ptr<xkb_context, XkbContextDeleter> context_;
    std::unique_ptr<xkb_keymap, XkbKeymapDeleter> keymap_;
    std::unique_ptr<xkb_state, XkbStateDeleter> state_;
};

// The layer's virtual key for a keysym, or 0.
ULONG virtualKeyOf(xkb_keysym_t keysym);

}  // namespace pm::x11
