// harness.h - running the utility on the simulated desktop and reading what it did.
#pragma once

#include "pm/pm.h"
#include "pm/sim/desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The utility, compiled with its entry point renamed.
int vesk2Main(int argc, char* argv[], char* envp[]);
extern HAB hab;
extern HWND hwndClient;
extern ULONG ulTimerId;
void sendAutoReceive(void);
MRESULT EXPENTRY vesk2WindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

namespace vesk2test {

using pm::sim::Event;
using Kind = pm::sim::Event::Kind;

constexpr ULONG kMainWindowId = 256;
constexpr ULONG kCancelId = 257;
constexpr ULONG kTimerId = 258;
constexpr const char* kFaxTitle = "Orvalent - Fax Window";

inline int runUtility(pm::sim::Desktop& desktop, std::vector<std::string> args = {"vesk2"}) {
    pm::useDriver(desktop.connect());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    return vesk2Main(static_cast<int>(args.size()), argv.data(), envp);
}

// The journal as lines, for failure messages.
inline std::string journalText(const pm::sim::Desktop& desktop) {
    std::string text;
    for (const auto& e : desktop.journal()) text += pm::sim::describe(e) + "\n";
    return text;
}

inline std::vector<uint64_t> times(const std::vector<Event>& events) {
    std::vector<uint64_t> out;
    for (const auto& e : events) out.push_back(e.time);
    return out;
}

}  // namespace vesk2test
