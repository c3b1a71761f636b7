// The fuzz targets that run the layer bind no resources of their own.
#include "pm/resources.h"

std::span<const pm::Resource> pm::moduleResources() { return {}; }
const pm::ModuleInfo& pm::moduleInfo() {
    static const ModuleInfo info{"PMFUZZ", "window layer fuzz target", 8192, true};
    return info;
}
