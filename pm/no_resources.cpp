// no_resources.cpp - the module of a program of the layer that has no resource script or
// module definition of its own: the tests, benchmarks and fuzz targets. Its name becomes the
// X class of its frames.
#include "pm/resources.h"

std::span<const pm::Resource> pm::moduleResources() { return {}; }
const pm::ModuleInfo& pm::moduleInfo() {
    static constexpr ModuleInfo kModule{"PMTEST", "Program of the window layer", 8192, true};
    return kModule;
}
