// desktop.h - the desktop every measurement runs on: one private Xvfb with openbox, and as
// many titled windows of another program as a measurement asks for.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <sys/types.h>

#include <memory>
#include <vector>

namespace bench {

class Desktop {
public:
    // Starts Xvfb and openbox. Throws std::runtime_error.
    Desktop();

    xtest::XServer& server() { return server_; }
    const std::string& display() const { return server_.display(); }
    // The X server's process, for its CPU time.
    pid_t serverPid() const { return server_.serverPid(); }

    // Makes exactly `count` other windows exist ("Program 0", "Program 1", ...), mapped and
    // listed by the window manager. Throws std::runtime_error if the manager does not list them.
    void setOtherWindows(int count);
    // Waits until the manager lists exactly the other windows again (after a program's
    // window went away).
    void waitSettled();

private:
    xtest::XServer server_;
    std::vector<std::unique_ptr<xtest::ForeignWindow>> windows_;
};

}  // namespace bench
