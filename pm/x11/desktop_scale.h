// desktop_scale.h - the desktop's density, read as desktop toolkits read it: a whole window
// scale for geometry and a text resolution of any fraction.
#pragma once

#include "pm/x11/xsettings.h"

#include <xcb/xcb.h>

#include <optional>
#include <string_view>

namespace pm::x11 {

// The resolution text is drawn at when nothing says otherwise, and the bounds a desktop's word
// is held to: text between half and eight times the standard size, a window scale of 1 to 8.
inline constexpr double kStandardDpi = 96.0;
inline constexpr double kLeastTextDpi = 48.0;
inline constexpr double kMostTextDpi = 96.0 * 8;
inline constexpr int kLeastWindowScale = 1;
inline constexpr int kMostWindowScale = 8;

// How the desktop asks windows to be drawn: geometry (lines, bevels, every size) at a whole
// number of pixels per unit, so that each edge lands on a pixel, and text at a resolution of
// its own, which may be any fraction of the standard one (large text, 120 dpi).
struct DesktopDensity {
    int windowScale = 1;
    double textDpi = kStandardDpi;
    // The label's size for the standard size of 1: textDpi / 96.
    double textScale() const { return textDpi / kStandardDpi; }
    friend bool operator==(const DesktopDensity&, const DesktopDensity&) = default;
};

// Xft.dpi as the X resources in the root's RESOURCE_MANAGER say it (what `xrdb` loads): the
// last line that sets it wins; nullopt when none does or its value is not a sane resolution.
std::optional<double> resourceDpi(std::string_view resources);

// The density from what a settings manager published (none where none runs) and the resources'
// Xft.dpi:
// - window scale: the manager's Gdk/WindowScalingFactor, else the whole part of the resolution
//   (Xft/DPI, else Xft.dpi) in 96ths, never rounded up (144 dpi stays 1, 192 is 2);
// - text: the manager's Gdk/UnscaledDPI times the window scale where it sets both (GNOME),
//   else its Xft/DPI, else Xft.dpi, else 96 times the window scale.
// Resolutions are in 1024ths of a dot per inch in XSETTINGS. A value that is no resolution
// (0, negative, not a number, beyond 2000 dpi) is passed over; the text resolution is then held
// within [48, 768] dpi, the scale within [1, 8].
DesktopDensity desktopDensity(const std::optional<IntegerSettings>& settings, std::optional<double> resourcesDpi);

// Reading both from the server, split so that the requests travel with others: send() while
// connecting (or when the desktop says its settings changed), collect() once their answers are
// due. A settings manager costs one round trip more (its property is asked of the window that
// owns the selection); that window is watched from then on (its property changing, its end).
class DesktopScaleReader {
public:
    void send(xcb_connection_t* c, xcb_window_t root, xcb_atom_t settingsSelection);
    DesktopDensity collect(xcb_connection_t* c, xcb_atom_t settingsProperty);
    // What the settings manager published, once collected: none where no manager runs (or
    // what it published could not be read). Other readers of the desktop's settings take them
    // from here rather than asking the server again.
    const std::optional<IntegerSettings>& integerSettings() const { return settings_; }
    const StringSettings& stringSettings() const { return strings_; }
    // The window that owns the settings selection; none where no manager runs.
    xcb_window_t owner() const { return ownerWindow_; }
    // A manager runs but what it published is not laid out as XSETTINGS says.
    bool unreadable() const { return unreadable_; }

private:
    std::optional<IntegerSettings> settings_;
    StringSettings strings_;
    xcb_get_selection_owner_cookie_t owner_{};
    xcb_get_property_cookie_t resources_{};
    xcb_window_t ownerWindow_ = XCB_WINDOW_NONE;
    bool sent_ = false;
    bool unreadable_ = false;
};

}  // namespace pm::x11
