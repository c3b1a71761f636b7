// desktop.cpp - Xvfb with openbox, and the other programs' windows on it.
#include "bench/desktop.h"

#include "tools/xdesktop/child_process.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace bench {

using namespace std::chrono_literals;

Desktop::Desktop() : server_(xtest::ServerOptions{.windowManager = true}) {}

void Desktop::setOtherWindows(int count) {
    while (static_cast<int>(windows_.size()) > count) windows_.pop_back();
    while (static_cast<int>(windows_.size()) < count)
        windows_.push_back(
            std::make_unique<xtest::ForeignWindow>(server_, "Program " + std::to_string(windows_.size())));
    waitSettled();
}

void Desktop::waitSettled() {
    server_.sync();
    const bool settled =
        xtest::waitUntil([&] { return server_.clientList().size() == windows_.size(); }, std::chrono::milliseconds(30s));
    if (!settled) throw std::runtime_error("the window manager does not list the desktop's windows");
}

}  // namespace bench
