// settings_manager.h - an XSETTINGS manager as a test plays it on its own connection: a window
// that owns the screen's settings selection and holds _XSETTINGS_SETTINGS, announced on the
// root as managers announce themselves, whose settings the test changes or spoils at will.
#pragma once

#include "tests/support/xsettings_bytes.h"
#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace xtest {

struct Setting {
    std::string name;
    int32_t integer = 0;
    std::string text;  // a string setting when not empty (Net/ThemeName)
};
using Settings = std::vector<Setting>;

class SettingsManager {
public:
    SettingsManager(XServer& server, const Settings& settings) : SettingsManager(server, bytesOf(settings)) {}
    SettingsManager(XServer& server, const SettingsBytes& settings) : server_(server) {
        xcb_connection_t* c = server.connection();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, server.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        write(settings.bytes());
        const xcb_atom_t selection = server.atom("_XSETTINGS_S0");
        xcb_set_selection_owner(c, window_, selection, XCB_CURRENT_TIME);
        // ICCCM: a new owner of a manager selection tells the root's clients.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = server.root();
        event.type = server.atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = window_;
        xcb_send_event(c, 0, server.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        server.sync();
    }
    ~SettingsManager() { end(); }
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Replaces what it publishes.
    void publish(const Settings& settings) { write(bytesOf(settings).bytes()); }
    void publish(const SettingsBytes& settings) { write(settings.bytes()); }
    // Publishes bytes that are not laid out as XSETTINGS says.
    void write(const std::vector<uint8_t>& data) {
        const xcb_atom_t property = server_.atom("_XSETTINGS_SETTINGS");
        xcb_change_property(server_.connection(), XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                            static_cast<uint32_t>(data.size()), data.data());
        server_.sync();
    }
    // The manager ends: its window goes, and the selection with it.
    void end() {
        if (!window_) return;
        xcb_destroy_window(server_.connection(), window_);
        server_.sync();
        window_ = 0;
    }

private:
    static SettingsBytes bytesOf(const Settings& settings) {
        SettingsBytes written;
        for (const Setting& s : settings) {
            if (s.text.empty()) written.integer(s.name, s.integer);
            else written.string(s.name, s.text);
        }
        return written;
    }

    XServer& server_;
    xcb_window_t window_ = 0;
};

// Merges `resources` ("Xft.dpi: 120") into the root's RESOURCE_MANAGER, as xrdb does at login.
inline void loadResources(XServer& server, const std::string& resources) {
    const std::string line =
        "echo '" + resources + "' | DISPLAY=" + server.display() + " xrdb -nocpp -merge >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

}  // namespace xtest
