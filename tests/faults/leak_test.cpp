// leak_test.cpp - whole runs of the utility under a memory checker: every way a run can end
// (cancelled, fax window triggered, display lost) releases everything the layer took.
//
// In a sanitizer build the utility carries LeakSanitizer, which checks at exit; otherwise it
// runs under valgrind. Either checker ends the process with status 99 when it finds a
// definite leak (or any other memory error), and says what it found on stderr.
#include "tests/faults/window_maker.h"
#include "tests/support/utility_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace faults {
namespace {

using namespace std::chrono_literals;
using namespace xtest;

constexpr int kCheckerComplained = 99;

std::vector<std::string> memoryChecker() {
#ifdef VESK2_SANITIZED
    // The utility checks itself; its status must tell a leak from a normal run (ASan's own
    // default status, 1, is the utility's "ran normally").
    std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    options += ":detect_leaks=1:exitcode=" + std::to_string(kCheckerComplained);
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    return {};
#else
    return {VALGRIND_PATH, "--quiet", "--suppressions=" VALGRIND_SUPPRESSIONS, "--leak-check=full",
            "--errors-for-leak-kinds=definite",
            "--show-leak-kinds=definite", "--error-exitcode=" + std::to_string(kCheckerComplained)};
#endif
}

enum class Ending { Cancelled, Triggered, DisplayLost };

class Leaks : public testing::TestWithParam<std::tuple<Ending, Manager>> {};

TEST_P(Leaks, NoneWhateverEndsTheRun) {
    const auto [ending, manager] = GetParam();
    XServer server;
    auto started = startManager(server, manager);
    Utility utility(server, memoryChecker());
    utility.waitShown(90s);  // a checked program starts slowly

    switch (ending) {
    case Ending::Cancelled:
        utility.clickCancel();
        EXPECT_EQ(utility.waitExit(90s), kRanNormally);
        EXPECT_EQ(utility.said(), "");
        break;
    case Ending::Triggered: {
        WindowMaker maker(server);
        const xcb_window_t fax = maker.titled(kTargetTitle);
        maker.flush();
        EXPECT_EQ(server.receivePosted(2, 90s), triggerOf(fax));
        EXPECT_EQ(utility.waitExit(90s), kRanNormally);
        EXPECT_EQ(utility.said(), "");
        break;
    }
    case Ending::DisplayLost:
        started.reset();  // the manager goes first, as it did with the server
        server.killServer();
        EXPECT_EQ(utility.waitExit(90s), kNotReleased);
        EXPECT_EQ(utility.said(), "vesk2: lost the connection to display \"" + server.display() + "\"\n");
        break;
    }
}

std::string leakName(const testing::TestParamInfo<std::tuple<Ending, Manager>>& info) {
    static const char* endings[] = {"Cancelled", "Triggered", "DisplayLost"};
    return endings[static_cast<int>(std::get<0>(info.param))] + managerName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(X11, Leaks,
                         testing::Combine(testing::Values(Ending::Cancelled, Ending::Triggered, Ending::DisplayLost),
                                          testing::Values(Manager::None, Manager::Openbox)),
                         leakName);

}  // namespace
}  // namespace faults
