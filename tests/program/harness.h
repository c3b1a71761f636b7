// harness.h - running the utility on the simulated desktop and reading what it did.
#pragma once

#include "pm/pm.h"
#include "pm/sim/desktop.h"
#include "tests/support/vesk2_under_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace vesk2test {

using pm::sim::Event;
using Kind = pm::sim::Event::Kind;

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
