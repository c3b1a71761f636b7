// test_module.cpp - the module the driver tests run as: its name becomes the frames' X class.
#include "pm/resources.h"

namespace {
constexpr pm::ModuleInfo kModule{"XTESTMOD", "Driver tests", 8192, true};
}

std::span<const pm::Resource> pm::moduleResources() { return {}; }
const pm::ModuleInfo& pm::moduleInfo() { return kModule; }
