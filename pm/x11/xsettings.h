// xsettings.h - reading the desktop's settings the way a settings manager publishes them
// (XSETTINGS: the _XSETTINGS_SETTINGS property of the window that owns _XSETTINGS_S<screen>).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace pm::x11 {

// The integer settings of an _XSETTINGS_SETTINGS property, by name ("Xft/DPI",
// "Gdk/WindowScalingFactor", ...), and its strings ("Gtk/FontName", "Xft/RGBA", ...) in
// `strings` when given (left untouched when the data is refused); colours are read past. The
// data is
// another program's: nullopt when it is not laid out as the format says (too short, a length
// that runs past the end, an unknown byte order or type), never a read out of bounds.
using IntegerSettings = std::map<std::string, int32_t, std::less<>>;
using StringSettings = std::map<std::string, std::string, std::less<>>;
std::optional<IntegerSettings> parseXSettings(std::span<const uint8_t> data, StringSettings* strings = nullptr);

}  // namespace pm::x11
