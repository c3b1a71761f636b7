// diagnostics.cpp - diagnostic lines on stderr, on demand.
#include "pm/x11/diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace pm::x11 {

// Only the exact value "1" turns the lines on: an unset variable, an empty one or "true" all give
// false. debugging() stores the first answer, so setting the variable later changes nothing.
bool detail::debugRequested() {
    const char* value = std::getenv("PM_DEBUG");
    return value && std::strcmp(value, "1") == 0;
}

void debugLine(const char* format, ...) {
    if (!debugging()) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts a longer text to 511 characters and ends it with a NUL, so a long window title can't
    // overrun the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One call, so that the line reaches the unbuffered stream in one write.
    std::fprintf(stderr, "%s: debug: %s\n", program_invocation_short_name, text);
}

const char* xErrorName(uint8_t code) {
    // The core protocol's errors, by code.
    static const char* const kNames[] = {"",          "BadRequest", "BadValue",  "BadWindow",   "BadPixmap",
                                         "BadAtom",   "BadCursor",  "BadFont",   "BadMatch",    "BadDrawable",
                                         "BadAccess", "BadAlloc",   "BadColor",  "BadGC",       "BadIDChoice",
                                         "BadName",   "BadLength",  "BadImplementation"};
    // The table has 18 entries, so codes 1 to 17 find a name: 3 gives "BadWindow". Code 0 and
    // codes from 18 up give "unknown error".
    return code > 0 && code < std::size(kNames) ? kNames[code] : "unknown error";
}

void debugDroppedError(const xcb_generic_error_t& error) {
    debugLine("X error dropped: %s (%u), request %u.%u, resource 0x%08x", xErrorName(error.error_code),
              error.error_code, error.major_code, error.minor_code, error.resource_id);
}

}  // namespace pm::x11
