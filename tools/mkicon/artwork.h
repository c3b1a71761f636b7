// artwork.h - the utility's icon, drawn in code.
#pragma once

#include "icon_writer.h"

#include <cstddef>
#include <vector>

namespace mkicon {

// The fax-receiving motif (a fax machine, the page it prints, an arrow coming
// in) drawn at size x size pixels in the 16-colour palette, background clear.
// One design on a 32-unit grid, snapped to whole pixels at every size.
IndexedImage drawFaxReceiver(int size);

// The same image in black and white: light colours white, dark ones black.
IndexedImage toMonochrome(const IndexedImage& image);

// The five images of the utility's icon, in file order.
std::vector<IconEntry> vesk2IconEntries();

// The icon file the build binds into the utility.
std::vector<std::byte> vesk2Icon();

}  // namespace mkicon
