// bus_ptr.h - ownership of sd-bus objects (which exist only once the library is loaded).
#pragma once

#include "pm/x11/a11y/sd_bus_library.h"

#include <memory>

namespace pm::x11::a11y {

struct BusCloser {
    // Whatever was queued (a reply to an action, the last state change) is written first.
    void operator()(sd_bus* bus) const { sd().sd_bus_flush_close_unref(bus); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd().sd_bus_slot_unref(slot); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd().sd_bus_message_unref(message); }
};

using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// An error a call may fill in, freed when it goes.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd().sd_bus_error_free(&error); }
    sd_bus_error* get() { return &error; }
};

}  // namespace pm::x11::a11y
