// sd_bus_library.h - libsystemd's sd-bus, loaded only when a screen reader needs it.
//
// Linked in, the library (with what it pulls in) costs about 0.9 MB of resident memory in
// every run, measured; loaded at the first connection to the accessibility bus, it costs
// nothing to those who never turn accessibility on.
#pragma once

#include <systemd/sd-bus.h>

namespace pm::x11::a11y {

// The functions the accessibility bridge calls.
#define PM_SD_BUS_FUNCTIONS(X)                                                                                        \
    X(sd_bus_new) X(sd_bus_set_address) X(sd_bus_set_bus_client) X(sd_bus_start) X(sd_bus_set_method_call_timeout)    \
    X(sd_bus_flush_close_unref) X(sd_bus_flush) X(sd_bus_is_open) X(sd_bus_process) X(sd_bus_get_fd)                  \
    X(sd_bus_get_events) X(sd_bus_get_unique_name) X(sd_bus_slot_unref) X(sd_bus_error_free) X(sd_bus_error_set)      \
    X(sd_bus_call) X(sd_bus_send) X(sd_bus_message_unref) X(sd_bus_message_new_method_call)                           \
    X(sd_bus_message_set_auto_start) X(sd_bus_message_append) X(sd_bus_message_read) X(sd_bus_message_get_path)       \
    X(sd_bus_message_new_signal) X(sd_bus_message_new_method_return) X(sd_bus_reply_method_return)                    \
    X(sd_bus_message_open_container) X(sd_bus_message_close_container) X(sd_bus_add_fallback_vtable)                  \
    X(sd_bus_add_object_vtable)

struct SdBus {
#define PM_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
    PM_SD_BUS_FUNCTIONS(PM_SD_BUS_MEMBER)
#undef PM_SD_BUS_MEMBER
};

// Loads the library on the first call; nullptr (every later call too) when it cannot be.
const SdBus* loadSdBus();
// The loaded library: only for code that runs once loadSdBus() succeeded.
inline const SdBus& sd() { return *loadSdBus(); }

}  // namespace pm::x11::a11y
