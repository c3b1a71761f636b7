// Fuzz target: what the session bus sends to the accessibility switch, read as D-Bus messages.
//
// The input is taken as the bytes of a connection after authentication: messages are read from
// its front one after another, as the switch reads them. A message read must lie within the
// bytes, its body where its header says; bytes that are not D-Bus stop the reading, never a
// read past the end. Then a method call written from the input's first bytes (as the member
// and one argument) must read back with that member and signature.
#include "pm/x11/a11y/session_switch.h"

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
        const auto used = SessionSwitch::parse(bytes, message);
        if (!used || *used == 0) break;
        if (*used > bytes.size() || message.body.size() > *used) std::abort();
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*used));
    }

    // A member name without NULs, from the first bytes.
    std::string member;
    for (size_t i = 0; i < size && i < 32 && data[i] != 0; ++i) member += static_cast<char>(data[i]);
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const auto call = SessionSwitch::methodCall(7, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", member.c_str(),
                                                {argument}, false);
    SessionSwitch::Message back;
    const auto used = SessionSwitch::parse(call, back);
    if (!used || *used != call.size() || back.member != member || back.signature != "s" || back.type != 1)
        std::abort();
    return 0;
}
