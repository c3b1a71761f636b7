// diagnostics.h - what the display back end did, told on stderr when asked for.
//
// With PM_DEBUG=1 in a program's environment the X11 back end writes one line for each step
// a user needs to see when a program did not do what was expected: a message posted to
// another program and its result, an X error that nobody waited for, the window manager seen.
// Without it nothing is written, and a step costs one test of a flag read once.
#pragma once

#include <xcb/xcb.h>

namespace pm::x11 {

namespace detail {
bool debugRequested();  // PM_DEBUG=1 in the environment
}

// Whether diagnostic lines are wanted.
inline bool debugging() {
    static const bool wanted = detail::debugRequested();
    return wanted;
}

// One line "<program>: debug: <text>" on stderr, written at once; nothing when not debugging.
[[gnu::format(printf, 1, 2)]] void debugLine(const char* format, ...);

// The name of an X error code ("BadWindow"), or "unknown error" for a code of an extension.
const char* xErrorName(uint8_t code);

// The line for an X error that no caller looks at: its code, the failed request's major and
// minor opcodes, and the resource it named.
void debugDroppedError(const xcb_generic_error_t& error);

}  // namespace pm::x11
