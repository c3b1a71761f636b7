// Fuzz target: the utility's search over whatever a switch-list query may leave in its buffer.
//
// The input is the count the query returns (4 bytes, little-endian), then the bytes the query
// writes into the buffer; the rest of the buffer keeps a filler without NUL bytes. The search
// runs on the simulated desktop with the utility's windows and globals set up as its start-up
// leaves them. It must never read beyond its buffer (AddressSanitizer guards the static
// buffer), and its effect must be exactly what a plain model of the search predicts: on a
// match the trigger to the matching entry's own window and nothing else, otherwise the retry
// timer armed and nothing posted.
#include "pm/pm.h"
#include "pm/sim/desktop.h"
#include "tests/support/vesk2_under_test.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 10000;  // the utility's switch-list buffer
constexpr std::size_t kWholeEntries = (kBufferBytes - sizeof(ULONG)) / sizeof(SWENTRY);
constexpr char kTarget[] = "Orvalent - Fax Window";
constexpr ULONG kEarlierTimer = 4711;  // what the previous arming left in ulTimerId
constexpr unsigned char kFiller = 0xEE;

// What the query hands the utility for this input.
struct Query {
    ULONG count = 0;
    std::span<const uint8_t> bytes;
    int calls = 0;
    ULONG lengthAsked = 0;
};
Query* query = nullptr;

[[noreturn]] void fail() { __builtin_trap(); }

// The model: the newest entry among the whole entries the count admits whose title field
// holds exactly the target and its NUL.
std::optional<HWND> expectedTarget(const Query& q) {
    std::vector<unsigned char> buffer(kBufferBytes, kFiller);
    std::memcpy(buffer.data(), q.bytes.data(), std::min(q.bytes.size(), buffer.size()));
    const std::size_t entries = std::min<std::size_t>(q.count, kWholeEntries);
    for (std::size_t i = entries; i-- > 0;) {
        SWENTRY entry;
        std::memcpy(&entry, buffer.data() + sizeof(ULONG) + i * sizeof(SWENTRY), sizeof entry);
        if (std::memcmp(entry.swctl.szSwtitle, kTarget, sizeof kTarget) == 0) return entry.swctl.hwnd;
    }
    return std::nullopt;
}

struct Post {
    HWND hwnd;
    ULONG msg, mp1, mp2;
    friend bool operator==(const Post&, const Post&) = default;
};

// Every post the search made, to the program's own windows or to others, in order.
std::vector<Post> postsOf(const pm::sim::Desktop& desktop) {
    using Kind = pm::sim::Event::Kind;
    std::vector<Post> posts;
    for (const auto& e : desktop.journal())
        if (e.kind == Kind::Posted || e.kind == Kind::PostedAway) posts.push_back({e.hwnd, e.a, e.b, e.c});
    return posts;
}

void check(pm::sim::Desktop& desktop, HWND cancel, const std::optional<HWND>& target) {
    using Kind = pm::sim::Event::Kind;
    if (query->calls != 1 || query->lengthAsked != kBufferBytes) fail();
    const auto armed = desktop.journal(Kind::TimerArmed);
    const std::vector<Post> posts = postsOf(desktop);
    if (target) {
        const std::vector<Post> trigger{{*target, WM_COMMAND, IDM_AUTORECEIVE, 0x00010002},
                                        {*target, WM_SYSCOMMAND, 0x8002, 0},
                                        {hwndClient, WM_QUIT, 0, 0}};
        if (posts != trigger || !armed.empty() || ulTimerId != kEarlierTimer || WinIsWindowEnabled(cancel)) fail();
        return;
    }
    if (!posts.empty() || armed.size() != 1 || armed[0].hwnd != hwndClient || armed[0].a != ID_TIMER ||
        armed[0].b != 1000 || ulTimerId != ID_TIMER || !WinIsWindowEnabled(cancel))
        fail();
}

}  // namespace

// Stands in for the layer's query in this binary: the fuzz input is what it reports.
ULONG EXPENTRY WinQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG usDataLength) {
    ++query->calls;
    query->lengthAsked = usDataLength;
    auto* buffer = reinterpret_cast<unsigned char*>(pswblk);
    const std::size_t copied = std::min<std::size_t>(query->bytes.size(), usDataLength);
    std::memcpy(buffer, query->bytes.data(), copied);
    std::memset(buffer + copied, kFiller, usDataLength - copied);
    return query->count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(ULONG)) return -1;
    Query q;
    std::memcpy(&q.count, data, sizeof q.count);
    q.bytes = std::span(data + sizeof(ULONG), size - sizeof(ULONG));
    query = &q;

    // The utility's start-up, without the loop.
    pm::sim::Desktop desktop;
    pm::useDriver(desktop.connect());
    hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "vesk2Window", vesk2WindowProc, 0, 0);
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "vesk2Window", "Orvalent Auto Receive", 0,
                                          NULLHANDLE, ID_MAINWND, &hwndClient);
    const HWND cancel = WinCreateWindow(hwndClient, WC_BUTTON, "~Cancel", WS_VISIBLE, 65, 9, 100, 30, hwndClient,
                                        HWND_TOP, ID_CANCEL, nullptr, nullptr);
    if (frame == NULLHANDLE || cancel == NULLHANDLE) fail();
    ulTimerId = kEarlierTimer;

    sendAutoReceive();
    check(desktop, cancel, expectedTarget(q));

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    query = nullptr;
    return 0;
}
