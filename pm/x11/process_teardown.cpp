// process_teardown.cpp - cairo's and fontconfig's process-wide data, given back at exit.
#include "pm/x11/process_teardown.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace pm::x11 {
namespace {

// A plain count: it has no destructor, so a display released during the process's own
// teardown, after the object below, still finds it.
int& openDisplays() {
    static int count = 0;
    return count;
}

struct Teardown {
    ~Teardown() {
        if (openDisplays() != 0) return;  // still in use: left to the process's end
        cairo_debug_reset_static_data();
        FcFini();
    }
};

}  // namespace

void displayOpened() {
    // Made with the first display, so destroyed at exit before what was made earlier.
    static Teardown teardown;
    ++openDisplays();
}

void displayReleased() { --openDisplays(); }

}  // namespace pm::x11
