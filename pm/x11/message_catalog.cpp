// message_catalog.cpp - binding the program's text domain and looking texts up in it.
#include "pm/x11/message_catalog.h"

#include "pm/resources.h"
#include "pm/x11/diagnostics.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>

#ifndef PM_INSTALLED_LOCALE_DIR
#error "PM_INSTALLED_LOCALE_DIR: the system's locale folder, set by the build"
#endif

namespace pm::x11 {
namespace {

std::string ownExecutable() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string catalogFolder(std::string_view executable, std::string_view installed) {
    const size_t slash = executable.rfind('/');
    if (slash != std::string_view::npos) {
        const std::string beside = std::string(executable.substr(0, slash)) + "/locale";
        struct stat info {};
        if (stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return beside;
    }
    return std::string(installed);
}

MessageCatalog::MessageCatalog() {
    std::setlocale(LC_ALL, "");
    // Numbers the layer reads and writes (the resources' Xft.dpi, its diagnostics) keep the
    // C library's own format, a point before the decimals, whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    domain_ = moduleInfo().name ? moduleInfo().name : "";
    std::ranges::transform(domain_, domain_.begin(), [](unsigned char c) { return std::tolower(c); });
    if (domain_.empty()) return;
    const std::string folder = catalogFolder(ownExecutable(), PM_INSTALLED_LOCALE_DIR);
    bindtextdomain(domain_.c_str(), folder.c_str());
    // Labels are drawn and published as UTF-8, whatever the locale's own character set.
    bind_textdomain_codeset(domain_.c_str(), "UTF-8");
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    debugLine("messages: text domain %s in %s, locale %s", domain_.c_str(), folder.c_str(), messages ? messages : "?");
}

std::string MessageCatalog::translate(std::string_view text) const {
    if (domain_.empty()) return std::string(text);
    const std::string msgid(text);
    return dgettext(domain_.c_str(), msgid.c_str());
}

}  // namespace pm::x11
