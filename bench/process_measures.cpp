// process_measures.cpp - start, settle, sample /proc before and after, kill, let the desktop settle.
#include "bench/process_measures.h"

#include "bench/median.h"
#include "bench/program.h"
#include "bench/proc_stats.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting program is looked at to tell its wake-ups.
constexpr auto kWakeSample = 20ms;

// The conversion goes through double, so fractions survive: 1,500,000 ns gives 1.5.
double milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Where a subject that tells its looks writes them: a temporary file, gone when closed.
class LookLog {
public:
    LookLog() {
        char path[] = "/tmp/bench-looks-XXXXXX";
        fd_ = mkstemp(path);
        if (fd_ < 0) throw std::runtime_error("cannot create a temporary file for the utility's output");
        // The name goes at once while the open descriptor keeps the file alive, so nothing is left
        // in /tmp however the bench ends.
        unlink(path);
    }
    ~LookLog() { close(fd_); }
    LookLog(const LookLog&) = delete;
    LookLog& operator=(const LookLog&) = delete;

    int fd() const { return fd_; }
    // Looks told so far.
    int looks() const {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        // Reading at explicit offsets leaves the file offset alone. A program that inherited the
        // descriptor shares that offset, and moving it would change where its next output lands.
        for (off_t at = 0; (n = pread(fd_, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, size_t(n));
        int count = 0;
        for (size_t at = 0; (at = text.find("switch list:", at)) != std::string::npos; ++at) ++count;
        return count;
    }

private:
    int fd_ = -1;
};

// Starts the subject and waits until its window is on screen (if it has one).
std::unique_ptr<Program> start(Desktop& desktop, MapWatch& watch, const Subject& subject, Clock::time_point& started,
                               std::optional<StartupTimes>* times = nullptr, const LookLog* log = nullptr) {
    watch.reset();
    std::vector<std::string> argv = subject.argv;
    if (log) argv.insert(argv.begin(), {"env", "PM_DEBUG=1"});  // env execs the program in its place
    // The clock is read after the reset and the building of the arguments, so neither counts as
    // start-up time.
    started = Clock::now();
    auto program = std::make_unique<Program>(argv, desktop.display(), log ? log->fd() : -1);
    if (subject.windowTitle) {
        // On a timeout the exception also destroys the program object, so a failed start does not
        // leave it with the caller.
        auto mapped = watch.waitMapped(*subject.windowTitle, started, 10s);
        if (!mapped) throw std::runtime_error("no window \"" + *subject.windowTitle + "\" from " + subject.argv[0]);
        if (times) *times = mapped;
    }
    return program;
}

// For samples without which there is no measurement. Where a subject's ending is itself a result,
// measureWait calls readCounters directly.
ProcessCounters countersOf(pid_t pid, const std::string& what) {
    auto counters = readCounters(pid);
    if (!counters) throw std::runtime_error(what + " ended while it was measured");
    return *counters;
}

}  // namespace

// Samples the subject and the X server at both ends of the span and reports the differences, so
// the cost of starting up stays out. A subject that ends during the span gives a result with
// ranThrough false, while a lost server throws.
WaitResult measureWait(Desktop& desktop, MapWatch& watch, const Subject& subject, std::chrono::seconds settle,
                       std::chrono::seconds span) {
    Clock::time_point started;
    std::optional<LookLog> log;
    if (subject.tellsLooks) log.emplace();
    auto program = start(desktop, watch, subject, started, nullptr, log ? &*log : nullptr);
    // The settling time runs from the start of the program, not from its window's appearance; a
    // window that took longer than this leaves no further wait.
    std::this_thread::sleep_until(started + settle);
    const int looksBefore = log ? log->looks() : 0;
    const ProcessCounters before = countersOf(program->pid(), subject.argv[0]);
    const ProcessCounters serverBefore = countersOf(desktop.serverPid(), "Xvfb");
    const auto from = Clock::now();
    // Looked at every sampling period: a wake-up is a period in which it ran after one in
    // which it did not run at all.
    int wakeups = 0;
    bool idle = false;  // unknown at the start: a run under way is not counted
    uint64_t ran = before.runNanoseconds;
    // Sampling times lie on a fixed grid from the start, so a late sample does not push back the
    // later ones. A span of 60 s gives 3000 samples. Periods that go run, idle, idle, run, run,
    // idle, run count 2 wake-ups: the first run has no known idle period before it, and the fifth
    // continues the fourth.
    for (auto next = from + kWakeSample; next <= from + span; next += kWakeSample) {
        std::this_thread::sleep_until(next);
        const auto now = readCounters(program->pid());
        if (!now) break;
        const bool running = now->runNanoseconds != ran;
        if (running && idle) ++wakeups;
        idle = !running;
        ran = now->runNanoseconds;
    }
    std::this_thread::sleep_until(from + span);
    const auto after = readCounters(program->pid());
    const ProcessCounters serverAfter = countersOf(desktop.serverPid(), "Xvfb");
    // Rates are divided by the time that really passed, which is slightly more than the span.
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const int looksAfter = log ? log->looks() : 0;
    const auto memory = readMemory(program->pid());
    // The subject is stopped only after the last sample, so the server's work in removing its
    // window is not charged to the wait.
    program.reset();
    desktop.waitSettled();

    WaitResult result;
    result.seconds = seconds;
    result.ranThrough = after.has_value();
    // Without a final sample there is nothing to subtract from, so the other fields keep their
    // defaults.
    if (!after) return result;
    result.cpuSeconds = after->cpuSeconds - before.cpuSeconds;
    result.switchesPerSecond = static_cast<double>(after->voluntarySwitches - before.voluntarySwitches) / seconds;
    result.wakeupsPerSecond = wakeups / seconds;
    result.serverCpuSeconds = serverAfter.cpuSeconds - serverBefore.cpuSeconds;
    result.looks = looksAfter - looksBefore;
    if (memory) result.memory = *memory;
    return result;
}

// Takes one reading after the settling time. Unlike measureWait, it throws if the subject has
// ended by then, since there would be no figure to return.
MemoryUse measureMemory(Desktop& desktop, MapWatch& watch, const Subject& subject, std::chrono::seconds settle) {
    Clock::time_point started;
    auto program = start(desktop, watch, subject, started);
    std::this_thread::sleep_until(started + settle);
    const auto memory = readMemory(program->pid());
    if (!memory) throw std::runtime_error(subject.argv[0] + " ended while it was measured");
    program.reset();
    desktop.waitSettled();
    return *memory;
}

std::vector<StartupResult> measureStartups(Desktop& desktop, MapWatch& watch, const std::vector<Subject>& subjects,
                                           int runs) {
    // Checked before anything is started: without a title, start() never fills in the times, and
    // the loop below dereferences them.
    for (const Subject& subject : subjects)
        if (!subject.windowTitle) throw std::runtime_error(subject.argv[0] + " has no window to time the start-up by");
    std::vector<std::vector<StartupTimes>> seen(subjects.size());
    for (int run = 0; run < runs; ++run) {
        // Each round starts every subject once, so a slow spell of the machine is spread over the
        // subjects instead of falling on one. Letting the desktop settle after each keeps one
        // subject's closing out of the next one's start-up.
        for (size_t s = 0; s < subjects.size(); ++s) {
            Clock::time_point started;
            std::optional<StartupTimes> times;
            auto program = start(desktop, watch, subjects[s], started, &times);
            program.reset();
            desktop.waitSettled();
            seen[s].push_back(*times);
        }
    }
    // Results come in the order of the subjects, and callers pick them by index.
    std::vector<StartupResult> results;
    for (const auto& times : seen) {
        StartupResult r;
        r.runs = static_cast<int>(times.size());
        std::vector<double> mapped, created, extents;
        for (const StartupTimes& t : times) {
            mapped.push_back(milliseconds(t.mapped));
            created.push_back(milliseconds(t.created));
            if (t.extentsAnswered) extents.push_back(milliseconds(*t.extentsAnswered));
        }
        r.mappedMs = median(mapped);
        r.createdMs = median(created);
        // Reported only if every run saw the answer: with 8 answers in 9 runs the median would
        // rest on other runs than the two above, so the field is left unset.
        if (extents.size() == times.size()) r.extentsAnsweredMs = median(extents);
        results.push_back(r);
    }
    return results;
}

}  // namespace bench
