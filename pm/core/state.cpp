/*
 * Keeps the installed driver and the running State in one function-local static. startState hands
 * a driver to a new State, which owns it until endState. Messages join the queue through post,
 * stamped by that driver's clock.
 */
#include "pm/core/state.h"

#include <cstdio>

namespace pm::core {
namespace {

// The layer's per-process state: the installed display and, while the program is
// joined to it, everything else.
struct Process {
    std::unique_ptr<Driver> installed;
    std::unique_ptr<State> state;
};

Process& process() {
    static Process instance;
    return instance;
}

}  // namespace

// scale is declared before driver_, so it reads display before the move empties it.
State::State(std::unique_ptr<Driver> display) : scale(display->pixelsPerUnit()), driver_(std::move(display)) {}

Window* State::find(HWND hwnd) {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

bool State::post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Fails without a queue or once 4096 messages wait; a refused message is not traced.
    if (hmq == NULLHANDLE || queue.size() >= kQueueLimit) return false;
    QMSG qmsg{};
    qmsg.hwnd = hwnd;
    qmsg.msg = msg;
    qmsg.mp1 = mp1;
    qmsg.mp2 = mp2;
    qmsg.time = static_cast<ULONG>(driver_->now());
    queue.push_back(qmsg);
    driver_->trace({Trace::Kind::Posted, hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    return true;
}

State* state() { return process().state.get(); }

State* startState(std::unique_ptr<Driver> display) {
    process().state = std::make_unique<State>(std::move(display));
    return process().state.get();
}

void endState() { process().state.reset(); }

// Moving out empties the slot: a second call gets null unless useDriver refills it.
std::unique_ptr<Driver> takeInstalledDriver() { return std::move(process().installed); }

void reportError(const std::string& what) { std::fprintf(stderr, "pm: %s\n", what.c_str()); }

}  // namespace pm::core

void pm::useDriver(std::unique_ptr<Driver> driver) { core::process().installed = std::move(driver); }
