// open_display.cpp - the display a program of the layer gets by default: the X server of $DISPLAY.
#include "pm/x11/x11_driver.h"

namespace pm {

std::unique_ptr<Driver> openDefaultDriver() { return x11::X11Driver::open(nullptr); }

}  // namespace pm
