// label_text.cpp - the desktop's text settings read from its settings manager, and the Pango
// context the labels are laid out in.
#include "pm/x11/label_text.h"

#include "pm/x11/process_teardown.h"
#include "pm/x11/xcb_ptr.h"
#include "pm/x11/xsettings.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace pm::x11 {
namespace {

// Longest XSETTINGS property read, in 32-bit words: far more than any manager publishes.
constexpr uint32_t kSettingsWords = 1 << 16;

struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const noexcept { cairo_font_options_destroy(o); }
};

template <typename T, size_t N>
std::optional<T> lookUp(std::string_view key, const std::array<std::pair<std::string_view, T>, N>& table) {
    for (const auto& [name, value] : table)
        if (name == key) return value;
    return std::nullopt;
}

// The rendering options as a toolkit makes them of the Xft settings.
void applyRendering(cairo_font_options_t* options, const DesktopText& desktop) {
    static constexpr std::array<std::pair<std::string_view, cairo_hint_style_t>, 4> kHintStyles{{
        {"hintnone", CAIRO_HINT_STYLE_NONE},
        {"hintslight", CAIRO_HINT_STYLE_SLIGHT},
        {"hintmedium", CAIRO_HINT_STYLE_MEDIUM},
        {"hintfull", CAIRO_HINT_STYLE_FULL},
    }};
    static constexpr std::array<std::pair<std::string_view, cairo_subpixel_order_t>, 5> kOrders{{
        {"none", CAIRO_SUBPIXEL_ORDER_DEFAULT},
        {"rgb", CAIRO_SUBPIXEL_ORDER_RGB},
        {"bgr", CAIRO_SUBPIXEL_ORDER_BGR},
        {"vrgb", CAIRO_SUBPIXEL_ORDER_VRGB},
        {"vbgr", CAIRO_SUBPIXEL_ORDER_VBGR},
    }};
    // Slight hinting unless the desktop says otherwise: what fontconfig's defaults ask for.
    cairo_hint_style_t hintStyle = lookUp(desktop.hintStyle, kHintStyles).value_or(CAIRO_HINT_STYLE_SLIGHT);
    if (desktop.hinting == 0) hintStyle = CAIRO_HINT_STYLE_NONE;
    cairo_font_options_set_hint_style(options, hintStyle);
    const auto order = lookUp(desktop.rgba, kOrders);
    if (order && *order != CAIRO_SUBPIXEL_ORDER_DEFAULT) cairo_font_options_set_subpixel_order(options, *order);
    if (desktop.antialias == 0)
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    else if (desktop.antialias == 1)
        cairo_font_options_set_antialias(options, order && *order != CAIRO_SUBPIXEL_ORDER_DEFAULT
                                                      ? CAIRO_ANTIALIAS_SUBPIXEL
                                                      : CAIRO_ANTIALIAS_GRAY);
}

// The screen's index among the display's roots: the settings selection is named after it.
int screenIndex(xcb_connection_t* c, const xcb_screen_t* screen) {
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++index)
        if (it.data->root == screen->root) return index;
    return 0;
}

}  // namespace

DesktopText readDesktopText(xcb_connection_t* c, const xcb_screen_t* screen) {
    DesktopText desktop;
    const std::string selectionName = "_XSETTINGS_S" + std::to_string(screenIndex(c, screen));
    constexpr std::string_view kPropertyName = "_XSETTINGS_SETTINGS";
    const auto selectionCookie =
        xcb_intern_atom(c, 1, static_cast<uint16_t>(selectionName.size()), selectionName.data());
    const auto propertyCookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(kPropertyName.size()), kPropertyName.data());
    const auto selection = reply<xcb_intern_atom_reply_t>(c, selectionCookie, xcb_intern_atom_reply);
    const auto property = reply<xcb_intern_atom_reply_t>(c, propertyCookie, xcb_intern_atom_reply);
    // Atoms that do not exist yet: no settings manager has ever run on this display.
    if (!selection || !property || selection->atom == XCB_ATOM_NONE || property->atom == XCB_ATOM_NONE)
        return desktop;
    const auto owner = reply<xcb_get_selection_owner_reply_t>(c, xcb_get_selection_owner(c, selection->atom),
                                                              xcb_get_selection_owner_reply);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return desktop;
    const auto r = reply<xcb_get_property_reply_t>(
        c, xcb_get_property(c, 0, owner->owner, property->atom, XCB_ATOM_ANY, 0, kSettingsWords), xcb_get_property_reply);
    if (!r || r->format != 8) return desktop;  // a manager that just ended
    const auto length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
    StringSettings strings;
    const auto integers = parseXSettings({static_cast<const uint8_t*>(xcb_get_property_value(r.get())), length}, &strings);
    if (!integers) return desktop;
    const auto integer = [&](std::string_view name) -> std::optional<int> {
        const auto it = integers->find(name);
        // -1 is the managers' "default": the library's own choice.
        return it == integers->end() || it->second < 0 ? std::nullopt : std::optional<int>(it->second);
    };
    const auto string = [&](std::string_view name) {
        const auto it = strings.find(name);
        return it == strings.end() ? std::string() : it->second;
    };
    desktop.fontName = string("Gtk/FontName");
    desktop.antialias = integer("Xft/Antialias");
    desktop.hinting = integer("Xft/Hinting");
    desktop.hintStyle = string("Xft/HintStyle");
    desktop.rgba = string("Xft/RGBA");
    return desktop;
}

void LabelContextDeleter::operator()(PangoContext* context) const noexcept {
    PangoFontMap* map = pango_context_get_font_map(context);
    g_object_ref(map);
    g_object_unref(context);
    // The loading thread holds the map until it is done (moments after the first label is
    // drawn, or at most the configuration's loading time when none was): wait for it, bounded.
    constexpr int kMostWaits = 2000;  // of a millisecond each
    for (int i = 0; i < kMostWaits && g_atomic_int_get(&G_OBJECT(map)->ref_count) > 1; ++i) g_usleep(1000);
    g_object_unref(map);
}

PangoContextPtr makeLabelContext(const DesktopText& desktop) {
    textLibrariesLoaded();
    PangoFontMapPtr fontMap{pango_cairo_font_map_new()};
    if (!fontMap) return nullptr;
    PangoContextPtr context{pango_font_map_create_context(fontMap.get())};
    if (!context) return nullptr;
    // The desktop's family, else the one fontconfig gives for sans-serif; fallback for the
    // scripts that family lacks is fontconfig's, through Pango.
    FontDescriptionPtr font{pango_font_description_from_string(desktop.fontName.c_str())};
    if (!font || !pango_font_description_get_family(font.get()) || !*pango_font_description_get_family(font.get()))
        font.reset(pango_font_description_from_string("sans-serif"));
    pango_font_description_unset_fields(font.get(), PANGO_FONT_MASK_SIZE);
    pango_context_set_font_description(context.get(), font.get());
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options{cairo_font_options_create()};
    applyRendering(options.get(), desktop);
    pango_cairo_context_set_font_options(context.get(), options.get());
    return context;
}

}  // namespace pm::x11
