// one_copy_measures.h - row 6: the utility started as people start it twice (at login and from
// the menu), and its start-up with a session bus that never answers.
#pragma once

#include "bench/desktop.h"
#include "bench/map_watch.h"
#include "bench/process_measures.h"
#include "bench/results.h"

#include <chrono>
#include <string>
#include <vector>

namespace bench {

// A session bus whose daemon is stopped: a socket that takes connections into its backlog and
// never reads or answers them.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;
    // Its D-Bus address, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    std::string folder_, address_;
    int listener_ = -1;
};

// Two copies of `utility`, the second started `apart` after the first, while no fax window
// exists; then a fax window of the bench appears: the commands 119 it received once both ended.
CopiesResult measureCopies(Desktop& desktop, const std::vector<std::string>& utility, std::chrono::milliseconds apart);

}  // namespace bench
