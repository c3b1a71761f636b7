// resources.h - resources bound into the executable, found by type and ID.
//
// The resource compiler turns a program's resource script into a source file
// that defines moduleResources(); every executable built on the layer links one.
#pragma once

#include "pm/pm.h"

#include <cstddef>
#include <span>

namespace pm {

struct Resource {
    ULONG type;  // RT_*
    ULONG id;
    std::span<const std::byte> data;
};

// What the module definition says of the executable.
struct ModuleInfo {
    const char* name;         // e.g. "VESK2": the X class of its windows
    const char* description;  // e.g. "Orvalent Auto Receive"
    ULONG stackSize;          // bytes
    bool windowApi;           // a windowed application
    // One copy per display: a copy started while another runs asks that one to come forward
    // and ends (see pm/x11/single_instance.h). Set by the build (vesk2_add_program's
    // ONE_PER_DISPLAY), as the program's sources have no word for it.
    bool onePerDisplay = false;
};

// The resources of the running executable.
std::span<const Resource> moduleResources();
// Its module attributes.
const ModuleInfo& moduleInfo();

// The resource of that type and ID, or an empty span.
std::span<const std::byte> findResource(ULONG type, ULONG id);

}  // namespace pm
