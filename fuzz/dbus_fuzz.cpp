// Fuzz target: what the session bus sends to the accessibility switch, read as D-Bus messages.
//
// The input is taken as the bytes of a connection after authentication: messages are read from
// its front one after another, as the switch reads them. A message read must lie within the
// bytes, its body where its header says; a message skipped moves the reading on by its length;
// bytes that are not D-Bus stop the reading, never a read past the end. Then a method call written from the input's first bytes (as the member
// and one argument) must read back with that member and signature.
#include "pm/x11/a11y/session_switch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using pm::x11::a11y::SessionSwitch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (;;) {
        SessionSwitch::Message message;
        const auto parsed = SessionSwitch::parse(bytes, message);
        if (parsed.kind == SessionSwitch::Parsed::More || parsed.kind == SessionSwitch::Parsed::Broken) break;
        if (parsed.length == 0) std::abort();  // a skip or a read that moves nothing would never end
        if (parsed.kind == SessionSwitch::Parsed::Whole && (parsed.length > bytes.size() || message.body.size() > parsed.length))
            std::abort();
        // The portal's colour scheme is read from whatever came whole: never out of bounds.
        if (parsed.kind == SessionSwitch::Parsed::Whole) (void)SessionSwitch::colourSchemeIn(message);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(parsed.length, bytes.size())));
    }

    // A member name without NULs, from the first bytes.
    std::string member;
    for (size_t i = 0; i < size && i < 32 && data[i] != 0; ++i) member += static_cast<char>(data[i]);
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const auto call = SessionSwitch::methodCall(7, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", member.c_str(),
                                                {argument}, false);
    SessionSwitch::Message back;
    const auto parsed = SessionSwitch::parse(call, back);
    if (parsed.kind != SessionSwitch::Parsed::Whole || parsed.length != call.size() || back.member != member || back.signature != "s" || back.type != 1)
        std::abort();
    return 0;
}
