// keyboard.cpp - keymap from the server through xkbcommon-x11; modifiers from each event's state.
//
// The modifier state is taken from the key event itself rather than tracked through XKB
// state notifications: the event's state is what was in effect when the key went down,
// which is exactly what translating that key needs.
#include "pm/x11/keyboard.h"

#include "pm/driver.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace pm::x11 {

std::unique_ptr<Keyboard> Keyboard::open(xcb_connection_t* c) {
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    std::unique_ptr<xkb_context, XkbContextDeleter> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    if (device < 0 || !context) return nullptr;
    std::unique_ptr<Keyboard> keyboard{new Keyboard(c, device, std::move(context))};
    keyboard->reload();
    if (!keyboard->state_) return nullptr;
    return keyboard;
}

Keyboard::Keyboard(xcb_connection_t* c, int32_t device, std::unique_ptr<xkb_context, XkbContextDeleter> context)
    : connection_(c), device_(device), context_(std::move(context)) {}

void Keyboard::reload() {
    std::unique_ptr<xkb_keymap, XkbKeymapDeleter> keymap{
        xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS)};
    if (!keymap) return;  // keep the old one rather than none
    std::unique_ptr<xkb_state, XkbStateDeleter> state{xkb_state_new(keymap.get())};
    if (!state) return;
    keymap_ = std::move(keymap);
    state_ = std::move(state);
}

KeyPress Keyboard::translate(xcb_keycode_t keycode, uint16_t state) {
    // The eight core modifiers are the first eight of every X keymap, in the same order.
    const xkb_mod_mask_t mods = state & 0xFF;
    const xkb_layout_index_t group = (state >> 13) & 0x3;
    xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, group);

    KeyPress key;
    key.codepoint = xkb_state_key_get_utf32(state_.get(), keycode);
    key.virtualKey = virtualKeyOf(xkb_state_key_get_one_sym(state_.get(), keycode));
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(state_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_SHIFT)) key.modifiers |= kShift;
    if (active(XKB_MOD_NAME_CTRL)) key.modifiers |= kControl;
    if (active(XKB_MOD_NAME_ALT)) key.modifiers |= kAlt;
    return key;
}

ULONG virtualKeyOf(xkb_keysym_t keysym) {
    switch (keysym) {
    case XKB_KEY_BackSpace: return VK_BACKSPACE;
    case XKB_KEY_Tab: return VK_TAB;
    case XKB_KEY_Return: return VK_NEWLINE;
    case XKB_KEY_KP_Enter: return VK_ENTER;
    case XKB_KEY_Escape: return VK_ESC;
    case XKB_KEY_space: return VK_SPACE;
    case XKB_KEY_F1: return VK_F1;
    default: return 0;
    }
}

}  // namespace pm::x11
