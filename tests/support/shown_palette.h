// shown_palette.h - which of the layer's palettes the utility's window shows, read from the
// screen's pixels (at a scale of 1).
#pragma once

#include "pm/x11/palette.h"
#include "tests/support/utility_run.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace xtest {

// The colours at known places: the client area left of the button, the button's face inside
// its bevel, and whether the label (inside the focus ring) has a pixel of the text colour.
struct ShownColours {
    uint32_t window = 0;
    uint32_t face = 0;
    bool textShown = false;
};

inline ShownColours shownColours(XServer& server, Utility& utility, uint32_t text) {
    const ScreenRect button = server.geometry(utility.button());
    const ScreenRect client = server.geometry(server.parent(utility.button()));
    ShownColours shown;
    shown.window = server.pixels({client.x + 2, button.y + button.height / 2, 1, 1}).at(0);
    const std::vector<uint32_t> pixels = server.pixels(button);
    shown.face = pixels.at(static_cast<size_t>(button.height / 2 * button.width + 3));
    for (int y = 6; y < button.height - 6; ++y)
        for (int x = 6; x < button.width - 6; ++x)
            shown.textShown = shown.textShown || pixels[static_cast<size_t>(y * button.width + x)] == text;
    return shown;
}

// The pixel the server shows for `window`'s own X background at (x, y) in it: the window
// cleared without an Expose (any client may clear any window), so that its program draws
// nothing over it.
inline uint32_t backgroundOf(XServer& server, xcb_window_t window, int x, int y) {
    xcb_clear_area(server.connection(), 0, window, 0, 0, 0, 0);
    server.sync();
    const ScreenRect at = server.geometry(window);
    return server.pixels({at.x + x, at.y + y, 1, 1}).at(0);
}

// Whether the window shows `palette`'s window, face and text colours.
inline bool showsPalette(XServer& server, Utility& utility, const pm::x11::Palette& palette) {
    const ShownColours shown = shownColours(server, utility, palette.text);
    return shown.window == palette.window && shown.face == palette.buttonFace && shown.textShown;
}

}  // namespace xtest
