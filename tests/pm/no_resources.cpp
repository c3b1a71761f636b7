// An executable of the layer with no resources bound in: its tests and its fuzz targets.
#include "pm/resources.h"

std::span<const pm::Resource> pm::moduleResources() { return {}; }
const pm::ModuleInfo& pm::moduleInfo() {
    static const ModuleInfo info{"PMTEST", "window layer tests", 8192, true};
    return info;
}
