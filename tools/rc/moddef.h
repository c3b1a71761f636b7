// moddef.h - reading a module definition.
//
// One statement a line, ';' starts a comment:
//   NAME name [WINDOWAPI | WINDOWCOMPAT | NOTWINDOWCOMPAT]
//   DESCRIPTION 'text'          (or "text")
//   STACKSIZE bytes
//   EXPORTS                     with no entries: programs of the layer export nothing
// NAME is required; each statement may appear once.
#pragma once

#include "module.h"

#include <string>
#include <string_view>

namespace rc {

// Throws rc::Error at the first mistake.
ModuleDefinition readModuleDefinition(std::string_view text, const std::string& file);

}  // namespace rc
