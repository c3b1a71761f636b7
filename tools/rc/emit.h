// emit.h - what the resource compiler writes.
#pragma once

#include "module.h"

#include <filesystem>
#include <span>
#include <string>

namespace rc {

// A C++ source defining pm::moduleResources() and pm::moduleInfo() (see
// pm/resources.h), every resource a constexpr byte array. `origin` names the
// inputs in the heading comment.
std::string emitSource(const Module& module, const std::string& origin);

// A make-style dependency file: `target` depends on each of `inputs`.
std::string emitDepfile(const std::filesystem::path& target, std::span<const std::filesystem::path> inputs);

}  // namespace rc
