// message_catalog.h - the program's texts in the person's language, through gettext.
#pragma once

#include <string>
#include <string_view>

namespace pm::x11 {

// The program's message catalog: its text domain is the module's name in lower case
// ("vesk2"), looked for in the `locale` folder beside the executable where the build tree
// has one, else in the system's locale folder where the package installs it. Opening it
// sets the process's locale from the environment (LANG, LC_ALL, LANGUAGE), as every desktop
// program does, numbers excepted. A locale with no catalog, or a catalog gettext refuses, leaves the texts
// as the program gives them.
class MessageCatalog {
public:
    MessageCatalog();
    std::string translate(std::string_view text) const;

private:
    std::string domain_;
};

// Where the catalogs of the program at `executable` are: `<its folder>/locale` when that
// folder exists, else `installed`.
std::string catalogFolder(std::string_view executable, std::string_view installed);

}  // namespace pm::x11
