// label_font.h - the face the controls' labels are drawn in.
#pragma once

#include "pm/x11/cairo_ptr.h"

namespace pm::x11 {

// DejaVu Sans, opened through FreeType from the file its package installs. Naming the family
// instead makes fontconfig read its whole configuration and font caches first, which costs
// about 0.8 MB of the program's resident memory for one face. nullptr when the file cannot be
// opened: the painter then asks for the family by name.
FontFacePtr openLabelFont();

}  // namespace pm::x11
