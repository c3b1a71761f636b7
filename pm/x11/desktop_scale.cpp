// desktop_scale.cpp - the desktop's scale from XSETTINGS or the X resources.
#include "pm/x11/desktop_scale.h"

#include "pm/x11/xcb_ptr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pm::x11 {
namespace {

// A scale is a whole number of pixels per unit: at least 1, whatever a setting claims (the
// one place the X display's scale is held to that: the core and the painter take it as it is),
// and at most 8.
constexpr int kLeastScale = 1;
constexpr int kMostScale = 8;
constexpr double kBaseDpi = 96.0;
// The longest resource list read: far more than any desktop loads.
constexpr uint32_t kResourceWords = 64 * 1024;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool saneDpi(double dpi) { return std::isfinite(dpi) && dpi >= 24.0 && dpi <= 2000.0; }

int fromDpi(double dpi) { return std::clamp(static_cast<int>(std::lround(dpi / kBaseDpi)), kLeastScale, kMostScale); }

}  // namespace

std::optional<double> resourceDpi(std::string_view resources) {
    std::optional<double> dpi;
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(line.substr(0, colon));
        // The resource as Xft asks for it, bound tightly or loosely.
        if (name != "Xft.dpi" && name != "Xft*dpi" && name != "*dpi" && name != "*.dpi") continue;
        const std::string value(trim(line.substr(colon + 1)));
        char* parsedEnd = nullptr;
        const double parsed = std::strtod(value.c_str(), &parsedEnd);
        if (parsedEnd != value.c_str() && *parsedEnd == '\0' && saneDpi(parsed)) dpi = parsed;
    }
    return dpi;
}

int desktopScale(const std::optional<IntegerSettings>& settings, std::optional<double> resourcesDpi) {
    if (settings) {
        if (auto it = settings->find("Gdk/WindowScalingFactor"); it != settings->end() && it->second >= kLeastScale)
            return std::min(it->second, kMostScale);
        if (auto it = settings->find("Xft/DPI"); it != settings->end() && saneDpi(it->second / 1024.0))
            return fromDpi(it->second / 1024.0);
    }
    return resourcesDpi ? fromDpi(*resourcesDpi) : kLeastScale;
}

void DesktopScaleReader::send(xcb_connection_t* c, xcb_window_t root, xcb_atom_t settingsSelection) {
    if (settingsSelection != XCB_ATOM_NONE) owner_ = xcb_get_selection_owner(c, settingsSelection);
    resources_ = xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kResourceWords);
    sent_ = settingsSelection != XCB_ATOM_NONE;
}

int DesktopScaleReader::collect(xcb_connection_t* c, xcb_atom_t settingsProperty) {
    std::optional<double> dpi;
    if (auto r = reply<xcb_get_property_reply_t>(c, resources_, xcb_get_property_reply); r && r->format == 8) {
        const auto length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
        dpi = resourceDpi({static_cast<const char*>(xcb_get_property_value(r.get())), length});
    }
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (sent_)
        if (auto r = reply<xcb_get_selection_owner_reply_t>(c, owner_, xcb_get_selection_owner_reply)) owner = r->owner;
    if (owner != XCB_WINDOW_NONE && settingsProperty != XCB_ATOM_NONE) {
        const auto cookie = xcb_get_property(c, 0, owner, settingsProperty, XCB_ATOM_ANY, 0, kResourceWords);
        // A manager that just ended leaves no window: no reply, and the resources decide.
        if (auto r = reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply); r && r->format == 8) {
            const auto length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
            settings_ = parseXSettings({static_cast<const uint8_t*>(xcb_get_property_value(r.get())), length}, &strings_);
        }
    }
    return desktopScale(settings_, dpi);
}

}  // namespace pm::x11
