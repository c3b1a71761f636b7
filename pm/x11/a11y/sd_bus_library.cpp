// sd_bus_library.cpp - loading libsystemd's sd-bus at the first need.
#include "pm/x11/a11y/sd_bus_library.h"

#include <dlfcn.h>

#include <optional>

namespace pm::x11::a11y {
namespace {

std::optional<SdBus> load() {
    // Kept for the rest of the process: objects of it may live until the very end.
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    SdBus functions;
    bool complete = true;
#define PM_SD_BUS_RESOLVE(name)                                                  \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && functions.name;
    PM_SD_BUS_FUNCTIONS(PM_SD_BUS_RESOLVE)
#undef PM_SD_BUS_RESOLVE
    if (!complete) return std::nullopt;
    return functions;
}

}  // namespace

const SdBus* loadSdBus() {
    static const std::optional<SdBus> library = load();  // the layer's one copy, made at the first need
    return library ? &*library : nullptr;
}

}  // namespace pm::x11::a11y
