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
namespace {

// Letters of the Latin script and everything before them: Basic Latin, Latin-1, Latin
// Extended-A and -B. A symbol with no character (a function key) counts as Latin too: it
// needs no stand-in.
bool isLatin(xkb_keysym_t keysym) { return xkb_keysym_to_utf32(keysym) < 0x250; }

}  // namespace

KeyTranslator::KeyTranslator(XkbKeymapPtr keymap)
    : keymap_(std::move(keymap)), state_(keymap_ ? xkb_state_new(keymap_.get()) : nullptr) {}

std::unique_ptr<KeyTranslator> KeyTranslator::fromNames(const char* layouts, const char* variants) {
    XkbContextPtr context{xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)};
    if (!context) return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layouts, variants, ""};
    XkbKeymapPtr keymap{xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)};
    if (!keymap) return nullptr;
    auto translator = std::make_unique<KeyTranslator>(std::move(keymap));
    if (!translator->usable()) return nullptr;
    return translator;
}

KeyPress KeyTranslator::translate(xkb_keycode_t keycode, uint16_t state) {
    // The eight core modifiers are the first eight of every X keymap, in the same order.
    const xkb_mod_mask_t mods = state & 0xFF;
    const xkb_layout_index_t group = (state >> 13) & 0x3;
    xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, group);

    KeyPress key;
    xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_.get(), keycode);
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(state_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_SHIFT)) key.modifiers |= kShift;
    if (active(XKB_MOD_NAME_CTRL)) key.modifiers |= kControl;
    if (active(XKB_MOD_NAME_ALT)) key.modifiers |= kAlt;
    // Only a key held with Control or Alt is a shortcut; without them it types its own character.
    key.typed = xkb_keysym_to_utf32(keysym);
    const bool shortcut = key.modifiers & (kControl | kAlt);
    if (shortcut && keysym != XKB_KEY_NoSymbol && !isLatin(keysym)) {
        if (const xkb_keysym_t latin = latinSymbol(keycode, mods, group); latin != XKB_KEY_NoSymbol) keysym = latin;
    }
    key.codepoint = xkb_keysym_to_utf32(keysym);
    key.virtualKey = virtualKeyOf(keysym);
    return key;
}

xkb_keysym_t KeyTranslator::latinSymbol(xkb_keycode_t keycode, xkb_mod_mask_t mods, xkb_layout_index_t active) {
    // Another layout of the keymap first: the user's own Latin layout.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (layout == active) continue;
        xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, layout);
        const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_.get(), keycode);
        if (keysym != XKB_KEY_NoSymbol && isLatin(keysym)) return keysym;
    }
    // Else the same key on a US keyboard, found by the key's name, not its code.
    if (!usReference_) {
        usReference_ = fromNames("us");
        if (!usReference_) return XKB_KEY_NoSymbol;
    }
    const char* name = xkb_keymap_key_get_name(keymap_.get(), keycode);
    const xkb_keycode_t same = name ? xkb_keymap_key_by_name(usReference_->keymap_.get(), name) : XKB_KEYCODE_INVALID;
    if (same == XKB_KEYCODE_INVALID) return XKB_KEY_NoSymbol;
    xkb_state_update_mask(usReference_->state_.get(), mods, 0, 0, 0, 0, 0);
    return xkb_state_key_get_one_sym(usReference_->state_.get(), same);
}

std::unique_ptr<Keyboard> Keyboard::open(xcb_connection_t* c) {
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    XkbContextPtr context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    if (device < 0 || !context) return nullptr;
    std::unique_ptr<Keyboard> keyboard{new Keyboard(c, device, std::move(context))};
    keyboard->reload();
    if (!keyboard->translator_) return nullptr;
    return keyboard;
}

Keyboard::Keyboard(xcb_connection_t* c, int32_t device, XkbContextPtr context)
    : connection_(c), device_(device), context_(std::move(context)) {}

void Keyboard::reload() {
    XkbKeymapPtr keymap{
        xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS)};
    if (!keymap) return;  // keep the old one rather than none
    auto translator = std::make_unique<KeyTranslator>(std::move(keymap));
    if (translator->usable()) translator_ = std::move(translator);
}

ULONG virtualKeyOf(xkb_keysym_t keysym) {
    switch (keysym) {
    case XKB_KEY_BackSpace: return VK_BACKSPACE;
    case XKB_KEY_Tab: return VK_TAB;
    case XKB_KEY_ISO_Left_Tab: return VK_BACKTAB;  // Shift+Tab on most layouts
    case XKB_KEY_Return: return VK_NEWLINE;
    case XKB_KEY_KP_Enter: return VK_ENTER;
    case XKB_KEY_Escape: return VK_ESC;
    case XKB_KEY_space: return VK_SPACE;
    case XKB_KEY_F1: return VK_F1;
    default: return 0;
    }
}

}  // namespace pm::x11
