// The stand-in fax application on the simulated desktop: what it does with the
// commands it gets, and what it writes about them.
#include "pm/pm.h"
#include "pm/sim/desktop.h"

#include <gtest/gtest.h>

// Runs the fax program's faxMain inside the test process on a simulated desktop, then checks its
// standard output and the desktop's journal. Input is scripted by time before the run, because
// runFax returns only when faxMain has ended; each script therefore includes a closeAt. The
// journal is read afterwards from the same desktop.
int faxMain(int argc, char* argv[]);

namespace {

using Kind = pm::sim::Event::Kind;
constexpr ULONG kFrameId = 300;
constexpr ULONG kAutoReceive = 119;

struct FaxRun {
    int status;
    std::string output;
};

// The driver must be in place before faxMain starts, as the program reaches the desktop through
// it. Capturing begins just before the call, so the output holds only what the program printed.
FaxRun runFax(pm::sim::Desktop& desktop) {
    pm::useDriver(desktop.connect());
    char arg0[] = "orvalent-fax";
    char* argv[] = {arg0, nullptr};
    testing::internal::CaptureStdout();
    const int status = faxMain(1, argv);
    return {status, testing::internal::GetCapturedStdout()};
}

// Later entries overwrite earlier ones, so the result is the last text set on that window, or
// empty if none was.
std::string statusText(const pm::sim::Desktop& desktop, HWND status) {
    std::string text;
    for (const auto& e : desktop.journal(Kind::TextSet))
        if (e.hwnd == status) text = e.text;
    return text;
}

TEST(Fax, ItsWindowIsListedUnderTheFaxTitle) {
    pm::sim::Desktop desktop;
    desktop.closeAt(100);
    const FaxRun run = runFax(desktop);
    EXPECT_EQ(run.status, 0);
    const auto created = desktop.journal(Kind::Created);
    ASSERT_FALSE(created.empty());
    // The frame is the first window created, so its title and id are in entry 0.
    EXPECT_EQ(created[0].text, "Orvalent - Fax Window");
    EXPECT_EQ(created[0].a, kFrameId);
    EXPECT_EQ(run.output, "ready\n");
}

struct CommandCase {
    const char* name;
    void (*script)(pm::sim::Desktop&);
    const char* line;
};

class FaxCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(FaxCommand, TurnsAutomaticReceivingOnAndSaysFromWhere) {
    pm::sim::Desktop desktop;
    GetParam().script(desktop);
    desktop.closeAt(1000);
    const FaxRun run = runFax(desktop);
    EXPECT_EQ(run.output, std::string("ready\n") + GetParam().line + "\n");
    // The status line is the third window created; at() throws if there are fewer.
    EXPECT_EQ(statusText(desktop, desktop.journal(Kind::Created).at(2).hwnd), "Automatic receive: on");
}

// One command arrives by four routes, and only the reported source and pointer differ. In
// 0x00010002 the low half, 2, means a menu and the high half, 1, means the pointer was used.
INSTANTIATE_TEST_SUITE_P(
    Sources, FaxCommand,
    testing::Values(
        CommandCase{"posted_from_a_menu",
                    [](pm::sim::Desktop& d) { d.postAt(500, kFrameId, WM_COMMAND, kAutoReceive, 0x00010002); },
                    "command 119 source=menu pointer=yes"},
        CommandCase{"posted_plain", [](pm::sim::Desktop& d) { d.postAt(500, kFrameId, WM_COMMAND, kAutoReceive, 0); },
                    "command 119 source=other pointer=no"},
        CommandCase{"button", [](pm::sim::Desktop& d) { d.clickAt(500, kAutoReceive); },
                    "command 119 source=pushbutton pointer=yes"},
        CommandCase{"alt_a", [](pm::sim::Desktop& d) { d.keyAt(500, 'a', pm::kAlt); },
                    "command 119 source=accelerator pointer=no"}),
    [](const testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

TEST(Fax, MinimisesWhenAskedAndSaysSo) {
    pm::sim::Desktop desktop;
    desktop.postAt(500, kFrameId, WM_COMMAND, kAutoReceive, 0x00010002);
    // Due at the same time as the command above; the expected output requires that they are
    // handled in the order posted.
    desktop.postAt(500, kFrameId, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    desktop.postAt(600, kFrameId, WM_COMMAND, 77, 0);  // not one of its commands: nothing said
    desktop.closeAt(1000);
    const FaxRun run = runFax(desktop);
    EXPECT_EQ(run.output, "ready\ncommand 119 source=menu pointer=yes\nminimized\n");
    const auto minimized = desktop.journal(Kind::Minimized);
    ASSERT_EQ(minimized.size(), 1u);
    EXPECT_EQ(minimized[0].hwnd, desktop.journal(Kind::Created).at(0).hwnd);
}

}  // namespace
