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
    uint32_t codepoint = 0;  // what the layout produces, Latin for a shortcut; 0 if nothing
    uint32_t typed = 0;      // what the active layout itself gives the key, shortcut or not
    ULONG virtualKey = 0;    // VK_* or 0
    ULONG modifiers = 0;     // KeyModifier bits
};

using XkbContextPtr = std::unique_ptr<xkb_context, XkbContextDeleter>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbKeymapDeleter>;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbStateDeleter>;

// Turns a key and the modifier and group bits of its event into what the layer reports, by
// a keymap alone (no display), so that it can be tried on any layout.
//
// The character is the key's symbol with the modifiers, never turned into a control code
// (Ctrl+c is 'c' with Control, as the simulated desktop has it). Shortcuts are written with
// Latin letters: when the active layout gives a key held with Control or Alt a symbol of
// another script (Cyrillic, Greek, ...), the key reports the Latin letter it has in another
// layout of the keymap, or else on a US keyboard, as desktop toolkits do for shortcuts. A Latin layout keeps its own
// letters (on a French keyboard, the key marked C is C).
class KeyTranslator {
public:
    explicit KeyTranslator(XkbKeymapPtr keymap);
    // A keymap compiled from rules, model, layouts ("us,ru"), variants and options; nullptr
    // when they name nothing that exists.
    static std::unique_ptr<KeyTranslator> fromNames(const char* layouts, const char* variants = "");

    bool usable() const { return state_ != nullptr; }
    KeyPress translate(xkb_keycode_t keycode, uint16_t state);

private:
    xkb_keysym_t latinSymbol(xkb_keycode_t keycode, xkb_mod_mask_t mods, xkb_layout_index_t active);

    XkbKeymapPtr keymap_;
    XkbStatePtr state_;
    std::unique_ptr<KeyTranslator> usReference_;  // compiled the first time it is needed
};

class Keyboard {
public:
    // The server's keyboard, or nullptr when it has no XKB extension.
    static std::unique_ptr<Keyboard> open(xcb_connection_t* c);

    // Reads the keymap again (the server said it changed).
    void reload();

    // The key `keycode` pressed with the core modifier and group bits `state` of its event.
    KeyPress translate(xcb_keycode_t keycode, uint16_t state) { return translator_->translate(keycode, state); }

private:
    Keyboard(xcb_connection_t* c, int32_t device, XkbContextPtr context);

    xcb_connection_t* connection_;  // not owned: the driver's
    int32_t device_;
    XkbContextPtr context_;
    std::unique_ptr<KeyTranslator> translator_;
};

// The layer's virtual key for a keysym, or 0.
ULONG virtualKeyOf(xkb_keysym_t keysym);

}  // namespace pm::x11
