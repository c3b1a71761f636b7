// process_teardown.h - what cairo and fontconfig keep for the whole process, given back once.
#pragma once

namespace pm::x11 {

// Every X11 display of the process says when it opens and when it is released. cairo's and
// fontconfig's process-wide data (caches, configuration) is given back once, as the process
// ends, and only when no display is open then, so that a leak checker sees only real leaks;
// never when one display is released, since another connection may still draw.
void displayOpened();
void displayReleased();
// Pango was loaded: it keeps fonts and fontconfig patterns of its own until the process ends,
// so cairo's and fontconfig's data are then left to the process's end too (reachable, not
// leaked), since giving them back under Pango's caches aborts in those libraries' checks.
void textLibrariesLoaded();

}  // namespace pm::x11
