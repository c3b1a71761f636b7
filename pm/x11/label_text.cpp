// label_text.cpp - the desktop's text settings as its settings manager published them, and the
// Pango context the labels are laid out in.
#include "pm/x11/label_text.h"

#include "pm/x11/process_teardown.h"
#include "pm/x11/xsettings.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace pm::x11 {
namespace {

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

}  // namespace

DesktopText desktopText(const std::optional<IntegerSettings>& integers, const StringSettings& strings) {
    DesktopText desktop;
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
