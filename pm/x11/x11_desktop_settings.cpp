// x11_desktop_settings.cpp - the desktop's look followed while the program runs, as toolkits
// follow it: the X resources on the root (what xrdb loads), and the XSETTINGS manager (its
// property changing, a new manager announced on the root, the manager's window gone). A change
// is read again once the events at hand are delivered, however many told it; what a manager
// publishes that cannot be read keeps the look as it was.
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/painter.h"

namespace pm::x11 {

void X11Driver::watchDesktopSettings() {
    // The resources' changes, and the MANAGER message a new settings manager sends the root.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), screen_->root, XCB_CW_EVENT_MASK, &events);
}

bool X11Driver::isDesktopSettingsChange(const xcb_generic_event_t& event) const {
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == screen_->root) return e.atom == XCB_ATOM_RESOURCE_MANAGER;
        return e.window == settingsOwner_ && settingsOwner_ != XCB_WINDOW_NONE && e.atom == settingsProperty_;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        return e.window == settingsOwner_ && settingsOwner_ != XCB_WINDOW_NONE;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return e.window == screen_->root && e.format == 32 && e.type == atoms_.MANAGER &&
               atoms_.MANAGER != XCB_ATOM_NONE && e.data.data32[1] == settingsSelection_;
    }
    default:
        return false;
    }
}

void X11Driver::followDesktopSettings(EventSink& sink) {
    settingsChanged_ = false;
    if (oneCopy_.anotherCopyRuns()) return;  // a copy that ends shows nothing to follow them in
    xcb_connection_t* c = connection_.get();
    debugLine("desktop: settings read again");
    DesktopScaleReader read;
    read.send(c, screen_->root, settingsSelection_);
    const DesktopDensity density = read.collect(c, settingsProperty_);
    if (!usable()) return;
    if (read.unreadable()) {
        settingsOwner_ = read.owner();  // still watched: what it publishes next may read
        debugLine("desktop: the settings manager's settings cannot be read; the look stays as it was");
        return;
    }
    if (!applyDesktopSettings(read, density)) return;
    debugLine("desktop: changed: scale %d, text at %g dpi", density_.windowScale, density_.textDpi);
    sink.desktopChanged();
}

bool X11Driver::applyDesktopSettings(const DesktopScaleReader& read, const DesktopDensity& density) {
    settingsOwner_ = read.owner();
    DesktopText text = desktopText(read.integerSettings(), read.stringSettings());
    const bool textChanged = !(text == desktopText_);
    const bool changed = textChanged || !(density == density_);
    density_ = density;
    if (textChanged) {
        desktopText_ = std::move(text);
        // The labels' context is made with the first window; until then there is none to remake.
        if (labelText_) labelText_ = makeLabelContext(desktopText_);
    }
    // The theme's name chooses the palette (with the portal's colour scheme): a new one repaints
    // every window by itself, so it is not a change of their sizes.
    const auto theme = read.stringSettings().find("Net/ThemeName");
    std::string themeName = theme != read.stringSettings().end() ? theme->second : std::string();
    if (themeName != themeName_) {
        themeName_ = std::move(themeName);
        desktopLookChanged();
    }
    return changed;
}

std::optional<Size> X11Driver::controlNeeds(const Look& look) {
    if (!labelText_ || (look.kind != WidgetKind::PushButton && look.kind != WidgetKind::StaticText)) return std::nullopt;
    return controlSize(labelText_.get(), look, density_.windowScale, density_.textScale());
}

}  // namespace pm::x11
