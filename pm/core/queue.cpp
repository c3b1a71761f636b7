// The thread's message queue: posted messages first, then painting, then timers;
// WinGetMsg waits on the display for whichever comes next.
#include "pm/core/window.h"

#include <algorithm>

using namespace pm;
using namespace pm::core;

namespace {

bool passes(const QMSG& m, HWND hwndFilter, ULONG first, ULONG last) {
    if (hwndFilter != NULLHANDLE && m.hwnd != hwndFilter) return false;
    if (first == 0 && last == 0) return true;
    return m.msg >= first && m.msg <= last;
}

QMSG makeMsg(State& st, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = static_cast<ULONG>(st.driver().now());
    return m;
}

std::optional<QMSG> takePosted(State& st, HWND hwndFilter, ULONG first, ULONG last) {
    auto it = std::find_if(st.queue.begin(), st.queue.end(),
                           [&](const QMSG& m) { return passes(m, hwndFilter, first, last); });
    if (it == st.queue.end()) return std::nullopt;
    QMSG m = *it;
    st.queue.erase(it);
    return m;
}

// A window that must be drawn again. For a client window the frame first has its
// background erased, unless the client draws that itself.
std::optional<QMSG> takePaint(State& st, HWND hwndFilter, ULONG first, ULONG last) {
    for (auto& [hwnd, w] : st.windows) {
        if (!w->needsPaint || !w->visible) continue;
        QMSG m = makeMsg(st, hwnd, WM_PAINT, MPVOID, MPVOID);
        if (!passes(m, hwndFilter, first, last)) continue;
        w->needsPaint = false;
        if (w->kind == WidgetKind::Client) {
            RECTL area{0, 0, w->cx, w->cy};
            if (WinSendMsg(hwnd, WM_ERASEBACKGROUND, MPVOID, &area) != nullptr) {
                if (Window* still = st.find(hwnd)) st.driver().paint(hwnd, lookOf(st, *still));
            }
        }
        return m;
    }
    return std::nullopt;
}

std::optional<QMSG> takeTimer(State& st, HWND hwndFilter, ULONG first, ULONG last) {
    const uint64_t now = st.driver().now();
    Timer* due = nullptr;
    for (Timer& t : st.timers) {
        if (t.due > now) continue;
        if (!passes(makeMsg(st, t.hwnd, WM_TIMER, MPVOID, MPVOID), hwndFilter, first, last)) continue;
        if (!due || t.due < due->due) due = &t;
    }
    if (!due) return std::nullopt;
    // One WM_TIMER however late the timer is; the next one is a full period away.
    due->due = now + due->period;
    return makeMsg(st, due->hwnd, WM_TIMER, MPFROMSHORT(due->id), MPVOID);
}

std::optional<uint64_t> nextDeadline(const State& st) {
    std::optional<uint64_t> deadline;
    for (const Timer& t : st.timers)
        if (!deadline || t.due < *deadline) deadline = t.due;
    return deadline;
}

}  // namespace

HMQ EXPENTRY WinCreateMsgQueue(HAB hab, LONG) {
    State* st = state();
    if (!st || hab != st->hab) return NULLHANDLE;
    if (st->hmq != NULLHANDLE) {
        reportError("the thread has a message queue already");
        return NULLHANDLE;
    }
    st->hmq = 1;
    // A second copy of a program that runs once per display: its run ends before it begins.
    if (st->driver().anotherCopyRuns()) st->post(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
    return st->hmq;
}

BOOL EXPENTRY WinDestroyMsgQueue(HMQ hmq) {
    State* st = state();
    if (!st || hmq == NULLHANDLE || hmq != st->hmq) return FALSE;
    st->hmq = NULLHANDLE;
    st->queue.clear();
    return TRUE;
}

BOOL EXPENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    State* st = state();
    if (!st) return FALSE;
    if (hwnd == NULLHANDLE || st->find(hwnd)) return st->post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
    // A window of another program: only the low 32 bits of each parameter travel, so
    // nothing that points into this process can reach it.
    return st->driver().postToForeign(hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)) ? TRUE : FALSE;
}

MRESULT EXPENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    State* st = state();
    Window* w = st ? st->find(hwnd) : nullptr;
    if (!w || !w->proc) return nullptr;
    return w->proc(hwnd, msg, mp1, mp2);
}

BOOL EXPENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
    State* st = state();
    if (!st || hab != st->hab || !pqmsg || st->hmq == NULLHANDLE) return FALSE;
    for (;;) {
        // What the program did since it last asked (Tab, a control made or disabled) may have
        // moved a focus: the display learns it before the input that follows.
        tellFocus(*st);
        if (!st->displayLost && !st->driver().poll(*st)) st->displayLost = true;
        if (st->displayLost) {
            // Nothing more can come: end the loop as WM_QUIT would.
            *pqmsg = makeMsg(*st, NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
            return FALSE;
        }
        std::optional<QMSG> m = takePosted(*st, hwndFilter, msgFilterFirst, msgFilterLast);
        if (!m) m = takePaint(*st, hwndFilter, msgFilterFirst, msgFilterLast);
        if (!m) m = takeTimer(*st, hwndFilter, msgFilterFirst, msgFilterLast);
        if (m) {
            *pqmsg = *m;
            return m->msg == WM_QUIT ? FALSE : TRUE;
        }
        if (!st->driver().wait(nextDeadline(*st), *st)) st->displayLost = true;
    }
}

MRESULT EXPENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg) {
    State* st = state();
    if (!st || hab != st->hab || !pqmsg) return nullptr;
    return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
