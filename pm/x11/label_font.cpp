// label_font.cpp - a cairo font face on a FreeType face of its own.
#include "pm/x11/label_font.h"

#include <cairo-ft.h>

namespace pm::x11 {
namespace {

constexpr const char* kLabelFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Marks the FreeType library that a cairo font face was made from.
const cairo_user_data_key_t kFreeTypeLibrary{};

void closeLibrary(void* library) { FT_Done_FreeType(static_cast<FT_Library>(library)); }

}  // namespace

FontFacePtr openLabelFont() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, kLabelFontFile, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return nullptr;
    }
    // Light hinting, as the desktop's font configuration asks for by default.
    FontFacePtr font{cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_TARGET_LIGHT)};
    // cairo may keep the face in its caches after the last reference to it goes: the library
    // (and the face with it) is closed when cairo lets go of the face, not before.
    if (cairo_font_face_status(font.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(font.get(), &kFreeTypeLibrary, library, closeLibrary) != CAIRO_STATUS_SUCCESS) {
        // Out of memory. The library stays open: cairo might still read the face.
        return nullptr;
    }
    return font;
}

}  // namespace pm::x11
