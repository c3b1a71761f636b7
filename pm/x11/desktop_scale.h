// desktop_scale.h - the desktop's integer scale, read as desktop toolkits read it.
#pragma once

#include "pm/x11/xsettings.h"

#include <xcb/xcb.h>

#include <optional>
#include <string_view>

namespace pm::x11 {

// Xft.dpi as the X resources in the root's RESOURCE_MANAGER say it (what `xrdb` loads): the
// last line that sets it wins; nullopt when none does or its value is not a sane resolution.
std::optional<double> resourceDpi(std::string_view resources);

// The scale: where a settings manager runs, its Gdk/WindowScalingFactor, else its Xft/DPI
// (in 1024ths of a dot per inch); else Xft.dpi from the resources. A resolution gives
// round(dpi / 96), at least 1; nothing at all gives 1. At most 8, whatever is claimed.
int desktopScale(const std::optional<IntegerSettings>& settings, std::optional<double> resourcesDpi);

// Reading both from the server, split so that the requests travel with others: send() while
// connecting, collect() once their answers are due. A settings manager costs one round trip
// more (its property is asked of the window that owns the selection).
class DesktopScaleReader {
public:
    void send(xcb_connection_t* c, xcb_window_t root, xcb_atom_t settingsSelection);
    int collect(xcb_connection_t* c, xcb_atom_t settingsProperty);
    // What the settings manager published, once collected: none where no manager runs (or
    // what it published could not be read). Other readers of the desktop's settings take them
    // from here rather than asking the server again.
    const std::optional<IntegerSettings>& integerSettings() const { return settings_; }
    const StringSettings& stringSettings() const { return strings_; }

private:
    std::optional<IntegerSettings> settings_;
    StringSettings strings_;
    xcb_get_selection_owner_cookie_t owner_{};
    xcb_get_property_cookie_t resources_{};
    bool sent_ = false;
};

}  // namespace pm::x11
