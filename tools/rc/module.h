// module.h - what the resource compiler makes of a program's script and
// module definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rc {

struct Resource {
    uint32_t type = 0;  // RT_*
    uint32_t id = 0;
    std::vector<std::byte> data;
};

// The statements of a module definition.
struct ModuleDefinition {
    std::string name;         // NAME
    std::string description;  // DESCRIPTION
    uint32_t stackSize = 0;   // STACKSIZE; 0 when not given
    bool windowApi = false;   // NAME ... WINDOWAPI
    bool onePerDisplay = false;  // pmrc --one-per-display: the build's word, not the file's
};

struct Module {
    std::vector<Resource> resources;  // in script order
    ModuleDefinition definition;
    std::vector<std::filesystem::path> inputs;  // every file read, for build dependencies
};

}  // namespace rc
