// script.h - reading a resource script.
//
// The statements:
//   #include "header.h"                 takes the header's #define lines
//   #define NAME value
//   ICON id file                        an icon file, bound as RT_POINTER
//   POINTER id file                     the same
//   ACCELTABLE id [codepage]            an accelerator table (codepage 437 by default)
//   BEGIN                               (or {)
//       "c", cmd, CHAR, ALT             key, command, options
//       VK_F1, cmd, VIRTUALKEY, SHIFT
//   END                                 (or })
// with // and /* */ comments. An id, command or key may be a number or an
// identifier from a #define. Key options: CHAR, VIRTUALKEY, SCANCODE (the key
// type; a one-character string key is CHAR unless told otherwise), SHIFT,
// CONTROL, ALT, LONEKEY, SYSCOMMAND, HELP. File names are relative to the
// script's directory.
#pragma once

#include "files.h"
#include "module.h"

#include <filesystem>

namespace rc {

struct ScriptResult {
    std::vector<Resource> resources;
    std::vector<std::filesystem::path> inputs;  // the script, its headers and icons
};

// Throws rc::Error at the first mistake.
ScriptResult readScript(const std::filesystem::path& script, const FileReader& read);

}  // namespace rc
