// label_text.h - the controls' labels as the desktop's text libraries lay them out: the font
// chosen through fontconfig, fallback to a font that has the glyphs of any script, shaping
// (HarfBuzz) and bidirectional order (FriBidi), all through Pango.
#pragma once

#include "pm/x11/xsettings.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <optional>
#include <string>

namespace pm::x11 {

struct GObjectDeleter {
    void operator()(void* object) const noexcept { g_object_unref(object); }
};
// Lets go of a label context and of its font map with it, once the text library's thread that
// loads the font configuration has let go of the map too: when it returns, the cairo fonts the
// map cached are gone, and cairo's and fontconfig's process-wide data can be released.
struct LabelContextDeleter {
    void operator()(PangoContext* context) const noexcept;
};
using PangoContextPtr = std::unique_ptr<PangoContext, LabelContextDeleter>;
using PangoFontMapPtr = std::unique_ptr<PangoFontMap, GObjectDeleter>;
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const noexcept { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// How the desktop asks text to be drawn, as a settings manager publishes it (XSETTINGS
// Gtk/FontName, Xft/Antialias, Xft/Hinting, Xft/HintStyle, Xft/RGBA). Unset: the library's
// own choice (fontconfig's configuration), with slight hinting.
struct DesktopText {
    std::string fontName;  // "Cantarell 11": only the family is taken, the size is the layer's
    std::optional<int> antialias, hinting;
    std::string hintStyle;  // hintnone, hintslight, hintmedium, hintfull
    std::string rgba;       // none, rgb, bgr, vrgb, vbgr
    friend bool operator==(const DesktopText&, const DesktopText&) = default;
};

// The desktop's text settings from what its settings manager published (read with the density
// while connecting, and again when it changes); none where no manager runs.
DesktopText desktopText(const std::optional<IntegerSettings>& integers, const StringSettings& strings);

// A Pango context of its own (its own font map: no library-wide one) with the desktop's
// family and rendering options; nullptr when no font can be found at all.
PangoContextPtr makeLabelContext(const DesktopText& desktop);

}  // namespace pm::x11
