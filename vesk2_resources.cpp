// Resources of the utility, written out by hand until the resource compiler builds them.
#include "pm/resources.h"

#include <array>

namespace {
// ACCELTABLE: cAccel 2, codepage 437; Alt+c and Alt+C as characters, command 257.
constexpr std::array<std::byte, 16> kAccelTable{
    std::byte{0x02}, std::byte{0x00}, std::byte{0xB5}, std::byte{0x01}, std::byte{0x21}, std::byte{0x00},
    std::byte{0x63}, std::byte{0x00}, std::byte{0x01}, std::byte{0x01}, std::byte{0x21}, std::byte{0x00},
    std::byte{0x43}, std::byte{0x00}, std::byte{0x01}, std::byte{0x01}};
constexpr std::array<pm::Resource, 1> kResources{{{RT_ACCELTABLE, 256, kAccelTable}}};
constexpr pm::ModuleInfo kModule{"VESK2", "Orvalent Auto Receive", 8192, true};
}  // namespace

std::span<const pm::Resource> pm::moduleResources() { return kResources; }
const pm::ModuleInfo& pm::moduleInfo() { return kModule; }
