/*
 * Searches the module's resources in order; an empty span means no match.
 */
#include "pm/resources.h"

std::span<const std::byte> pm::findResource(ULONG type, ULONG id) {
    for (const Resource& r : moduleResources())
        if (r.type == type && r.id == id) return r.data;
    return {};
}
