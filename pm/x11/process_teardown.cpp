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

// Whether the text libraries were loaded: set once, never cleared.
bool& textLibrariesUsed() {
    static bool used = false;
    return used;
}

struct Teardown {
    ~Teardown() {
        if (openDisplays() != 0) return;  // still in use: left to the process's end
        if (textLibrariesUsed()) return;  // left under Pango's caches (process_teardown.h)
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

void textLibrariesLoaded() { textLibrariesUsed() = true; }

}  // namespace pm::x11

// In a build with AddressSanitizer, its leak check at exit leaves out what fontconfig 2.14
// loses on its own while parsing its configuration (one small block, in Pango's loading
// thread; valgrind's runs leave it out too: tests/faults/valgrind.supp).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PM_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The check says nothing of the suppression it used: the program's stderr stays its own (the
// tests read it line by line), whatever the libraries lost.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
