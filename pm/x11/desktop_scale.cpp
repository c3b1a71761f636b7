// desktop_scale.cpp - the desktop's density from XSETTINGS or the X resources.
#include "pm/x11/desktop_scale.h"

#include "pm/x11/xcb_ptr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pm::x11 {
namespace {

// The longest resource list read: far more than any desktop loads.
constexpr uint32_t kResourceWords = 64 * 1024;
// What the reader follows on the settings manager's window: its property, and its end.
constexpr uint32_t kOwnerEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A value that may be a resolution: anything else is passed over, as if it were not set.
bool saneDpi(double dpi) { return std::isfinite(dpi) && dpi >= 24.0 && dpi <= 2000.0; }

std::optional<double> settingDpi(const IntegerSettings& settings, std::string_view name) {
    const auto it = settings.find(name);
    if (it == settings.end()) return std::nullopt;
    const double dpi = it->second / 1024.0;
    return saneDpi(dpi) ? std::optional<double>(dpi) : std::nullopt;
}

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

DesktopDensity desktopDensity(const std::optional<IntegerSettings>& settings, std::optional<double> resourcesDpi) {
    std::optional<int> managerScale;
    std::optional<double> unscaledDpi, dpi = resourcesDpi && saneDpi(*resourcesDpi) ? resourcesDpi : std::nullopt;
    if (settings) {
        if (auto it = settings->find("Gdk/WindowScalingFactor"); it != settings->end() && it->second >= kLeastWindowScale)
            managerScale = std::min(it->second, kMostWindowScale);
        unscaledDpi = settingDpi(*settings, "Gdk/UnscaledDPI");
        // A manager that runs speaks for the desktop; the resources count where it tells no resolution.
        if (auto told = settingDpi(*settings, "Xft/DPI")) dpi = told;
    }
    DesktopDensity density;
    // The whole part only: a fraction drawn by stretching every line would blur them all.
    density.windowScale = managerScale.value_or(
        std::clamp(static_cast<int>(std::floor(dpi.value_or(kStandardDpi) / kStandardDpi)), kLeastWindowScale,
                   kMostWindowScale));
    const double text = managerScale && unscaledDpi ? *unscaledDpi * *managerScale
                                                    : dpi.value_or(kStandardDpi * density.windowScale);
    density.textDpi = std::clamp(text, kLeastTextDpi, kMostTextDpi);
    return density;
}

void DesktopScaleReader::send(xcb_connection_t* c, xcb_window_t root, xcb_atom_t settingsSelection) {
    if (settingsSelection != XCB_ATOM_NONE) owner_ = xcb_get_selection_owner(c, settingsSelection);
    resources_ = xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kResourceWords);
    sent_ = settingsSelection != XCB_ATOM_NONE;
}

DesktopDensity DesktopScaleReader::collect(xcb_connection_t* c, xcb_atom_t settingsProperty) {
    std::optional<double> dpi;
    if (auto r = reply<xcb_get_property_reply_t>(c, resources_, xcb_get_property_reply); r && r->format == 8) {
        const auto length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
        dpi = resourceDpi({static_cast<const char*>(xcb_get_property_value(r.get())), length});
    }
    if (sent_)
        if (auto r = reply<xcb_get_selection_owner_reply_t>(c, owner_, xcb_get_selection_owner_reply))
            ownerWindow_ = r->owner;
    if (ownerWindow_ != XCB_WINDOW_NONE && settingsProperty != XCB_ATOM_NONE) {
        // Watched before its property is read: a change after this read is told. Unchecked: a
        // manager that ended meanwhile makes an error among the events, and no reply below.
        xcb_change_window_attributes(c, ownerWindow_, XCB_CW_EVENT_MASK, &kOwnerEvents);
        const auto cookie = xcb_get_property(c, 0, ownerWindow_, settingsProperty, XCB_ATOM_ANY, 0, kResourceWords);
        // A manager that just ended leaves no window: no reply, and the resources decide.
        if (auto r = reply<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply); r && r->format == 8) {
            const auto length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
            settings_ = parseXSettings({static_cast<const uint8_t*>(xcb_get_property_value(r.get())), length}, &strings_);
            unreadable_ = !settings_;
        } else if (r) {
            unreadable_ = r->type != XCB_ATOM_NONE;  // set, but not as bytes
        }
    }
    return desktopDensity(settings_, dpi);
}

}  // namespace pm::x11
