// settings_owner.h - an XSETTINGS manager as a test plays it: a window holding
// _XSETTINGS_SETTINGS that owns the screen's selection, for as long as the test holds it.
#pragma once

#include "tests/support/xsettings_bytes.h"
#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <vector>

namespace xtest {

class SettingsOwner {
public:
    SettingsOwner(XServer& server, const SettingsBytes& settings) {
        xcb_connection_t* c = server.connection();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, server.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::vector<uint8_t> data = settings.bytes();
        const xcb_atom_t property = server.atom("_XSETTINGS_SETTINGS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, property, 8,
                            static_cast<uint32_t>(data.size()), data.data());
        xcb_set_selection_owner(c, window, server.atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
        server.sync();
    }
};

}  // namespace xtest
