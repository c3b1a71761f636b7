// window_image.h - a window's look drawn in the process and handed to the server as the
// window's background.
//
// Drawn into an image in memory and sent with PutImage, a window costs no round trip: cairo's
// own surfaces on the connection first ask the server about RENDER and MIT-SHM, and wait for
// each answer. Set as the window's background, the image is what the server shows the moment
// the window is mapped, and what it puts back when the window is uncovered, without waiting
// for the program: a window painted before its frame is mapped appears whole.
#pragma once

#include <cairo.h>
#include <xcb/xcb.h>

#include <optional>

namespace pm::x11 {

// The depth windows of `visual` take cairo's RGB24 images at as they are (32 bits a pixel,
// red, green and blue in the low 24 bits, in this machine's byte order, rows padded to 32
// bits), or nullopt when the server's format differs: those windows are drawn through cairo's
// surfaces on the connection instead.
std::optional<uint8_t> directImageDepth(const xcb_setup_t* setup, const xcb_visualtype_t& visual, uint8_t depth);

// Makes `image` (CAIRO_FORMAT_RGB24, the window's size) the background of `window`, of depth
// `depth`, and shows it there: the pixmap it is copied into is freed at once (the window keeps
// it), and clearing the window draws it without an Expose. No reply is waited for.
void setBackgroundImage(xcb_connection_t* c, xcb_window_t window, uint8_t depth, cairo_surface_t* image);

}  // namespace pm::x11
