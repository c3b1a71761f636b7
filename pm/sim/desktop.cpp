/*
 * Plays a desktop in memory: Connection answers the layer's driver calls by reading and changing a
 * Desktop's windows, switch list and virtual clock, and appends the effects it records to one
 * journal. A test's scripted actions wait in a schedule until poll or wait runs the due ones
 * through runDue, and they reach the program through the event sink. Desktop holds that sink only
 * during such a run, so input outside one is dropped. Time moves in wait, and by the set cost of
 * reading the switch list. Once the display is lost, no further action starts, and poll and wait
 * return false.
 */
#include "pm/sim/desktop.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace pm::sim {

// The layer's side of the simulated desktop: everything it does is recorded, time
// moves only when the layer waits.
class Connection final : public Driver {
public:
    explicit Connection(Desktop& desktop) : d_(desktop) {}

    uint64_t now() override { return d_.now_; }

    bool poll(EventSink& sink) override {
        // Kept after this call, unlike the desktop's copy, because postToForeign needs a sink when
        // the program posts between two polls.
        sink_ = &sink;
        d_.sink_ = &sink;
        const bool alive = d_.runDue();
        d_.sink_ = nullptr;
        return alive;
    }

    // Moves the clock to the next thing that can happen, then lets poll deliver it. Reaching the
    // deadline with no action due still returns true, so the layer can run its own timers.
    bool wait(std::optional<uint64_t> deadline, EventSink& sink) override {
        if (d_.lost_) return false;
        const std::optional<uint64_t> next = d_.nextScheduled();
        if (!next && !deadline) {
            // Nothing is due and nothing will happen: the program would wait forever.
            std::fprintf(stderr, "sim: nothing more will happen on the simulated desktop\n");
            // Ending the run as a lost display gets the program out of its message loop. The text
            // "idle" tells this entry from the one runDue records, which has no text.
            d_.lost_ = true;
            d_.record({.time = d_.now_, .kind = Event::Kind::DisplayLost, .text = "idle"});
            return false;
        }
        // The earlier of the two wins: with an action at 500 and a deadline at 300 the clock goes
        // to 300, and the action stays scheduled for a later wait.
        uint64_t until = next && (!deadline || *next <= *deadline) ? *next : *deadline;
        // The target can already lie in the past, for instance after switchListCost moved the
        // clock beyond it; the maximum keeps time from running backwards.
        d_.now_ = std::max(d_.now_, until);
        return poll(sink);
    }

    Size screenSize() override { return d_.screen; }
    int pixelsPerUnit() override { return d_.scale; }
    // The lookup uses the label exactly as it is shown, so a test that fills translations must key
    // labelNeeds by the translated text.
    std::optional<Size> controlNeeds(const Look& look) override {
        const auto it = d_.labelNeeds.find(look.text);
        return it == d_.labelNeeds.end() ? std::nullopt : std::optional<Size>(it->second);
    }

    HWND createWindow(const WindowSpec& spec) override {
        // A refused creation leaves no trace: no handle is used up and nothing enters the journal.
        if (d_.failWindowCreation) return NULLHANDLE;
        SimWindow w;
        w.hwnd = d_.nextOwnHandle_++;
        w.parent = spec.parent;
        w.kind = spec.kind;
        w.id = spec.id;
        w.frameFlags = spec.frameFlags;
        w.text = spec.text;
        w.rect = spec.rect;
        w.visible = spec.visible;
        d_.windows_[w.hwnd] = w;
        // Handles stay in this list after their windows are destroyed; window and frameForInput
        // look each one up in windows_ and skip those that are gone.
        d_.creationOrder_.push_back(w.hwnd);
        if (spec.kind == WidgetKind::Frame && (spec.frameFlags & FCF_TASKLIST))
            d_.switchList_.push_back({w.hwnd, spec.text, false});
        d_.record({.time = d_.now_, .kind = Event::Kind::Created, .hwnd = w.hwnd, .parent = w.parent,
                   .a = w.id, .rect = w.rect, .platform = d_.platformRect(w), .text = w.text});
        return w.hwnd;
    }

    void destroyWindow(HWND hwnd) override {
        // The subtree goes with its top.
        std::vector<HWND> doomed{hwnd};
        // The list grows while it is walked: each window found adds its own children in a later
        // round, so grandchildren are reached too. The index stays valid when push_back moves the
        // storage, where an iterator would not.
        for (std::size_t i = 0; i < doomed.size(); ++i)
            for (const auto& [h, w] : d_.windows_)
                if (w.parent == doomed[i]) doomed.push_back(h);
        for (HWND h : doomed) {
            d_.windows_.erase(h);
            std::erase_if(d_.switchList_, [h](const Desktop::Entry& e) { return e.hwnd == h; });
        }
        // One event stands for the whole subtree; the children removed with it get no entry of
        // their own.
        d_.record({.time = d_.now_, .kind = Event::Kind::Destroyed, .hwnd = hwnd});
    }

    Extents frameExtents(HWND frame) override {
        auto it = d_.windows_.find(frame);
        return it == d_.windows_.end() ? Extents{} : d_.extentsOf(it->second);
    }

    void setGeometry(HWND hwnd, const Rect& rect) override {
        auto it = d_.windows_.find(hwnd);
        // An unknown handle is ignored without a journal entry, whereas show, setText and
        // setEnabled record the call even when the window is not found.
        if (it == d_.windows_.end()) return;
        it->second.rect = rect;
        d_.record({.time = d_.now_, .kind = Event::Kind::Placed, .hwnd = hwnd, .parent = it->second.parent,
                   .a = it->second.id, .rect = rect, .platform = d_.platformRect(it->second)});
    }

    void show(HWND hwnd, bool visible) override {
        if (d_.anotherCopyRuns) return;  // a copy that ends shows nothing, as on the real display
        if (auto* w = find(hwnd)) {
            w->visible = visible;
            // Stays true once set, even when the window is hidden again, because extentsOf uses it
            // to decide whether a frame has received its decorations.
            w->shownOnce = w->shownOnce || visible;
        }
        d_.record({.time = d_.now_, .kind = visible ? Event::Kind::Shown : Event::Kind::Hidden, .hwnd = hwnd});
    }

    void focusMoved(HWND frame, HWND control) override {
        d_.record({.time = d_.now_, .kind = Event::Kind::FocusMoved, .hwnd = frame, .a = control});
    }
    void activate(HWND frame) override { d_.record({.time = d_.now_, .kind = Event::Kind::Activated, .hwnd = frame}); }

    void minimize(HWND frame) override {
        if (auto* w = find(frame)) w->minimized = true;
        d_.record({.time = d_.now_, .kind = Event::Kind::Minimized, .hwnd = frame});
    }

    std::string translate(std::string_view label) override {
        const auto it = d_.translations.find(label);
        return it == d_.translations.end() ? std::string(label) : it->second;
    }
    void setText(HWND hwnd, std::string_view text) override {
        if (auto* w = find(hwnd)) w->text = std::string(text);
        // A frame created with FCF_TASKLIST has its title in the switch list as well, and the two
        // must stay equal for later readers of the list.
        for (auto& entry : d_.switchList_)
            if (entry.hwnd == hwnd) entry.title = std::string(text);
        d_.record({.time = d_.now_, .kind = Event::Kind::TextSet, .hwnd = hwnd, .text = std::string(text)});
    }

    void setEnabled(HWND hwnd, bool enabled) override {
        if (auto* w = find(hwnd)) w->enabled = enabled;
        d_.record({.time = d_.now_, .kind = enabled ? Event::Kind::Enabled : Event::Kind::Disabled, .hwnd = hwnd});
    }

    void setIcon(HWND frame, std::span<const IconImage> images) override {
        d_.record({.time = d_.now_, .kind = Event::Kind::IconSet, .hwnd = frame,
                   .a = static_cast<ULONG>(images.size())});
    }

    // Painting leaves no journal entry; a test reads the last look and the number of paints from
    // the SimWindow.
    void paint(HWND hwnd, const Look& look) override {
        if (auto* w = find(hwnd)) {
            w->lastPaint = look;
            ++w->paints;
        }
    }

    // Returns whether the handle is in the switch list. A post to a missing window is still
    // recorded, marked by its text, so a test can see the attempt.
    bool postToForeign(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) override {
        const bool listed = std::any_of(d_.switchList_.begin(), d_.switchList_.end(),
                                        [hwnd](const Desktop::Entry& e) { return e.hwnd == hwnd; });
        d_.record({.time = d_.now_, .kind = Event::Kind::PostedAway, .hwnd = hwnd, .a = msg, .b = mp1, .c = mp2,
                   .text = listed ? "" : "no such window"});
        if (d_.onPostedAway && sink_) {
            // The callback comes after the event is recorded, as it receives that journal entry,
            // and before runDue, so that what it schedules for the present moment is delivered
            // within this call. The clock does not move here, so later actions stay waiting.
            d_.onPostedAway(d_, d_.journal_.back());
            d_.sink_ = sink_;
            d_.runDue();
            d_.sink_ = nullptr;
        }
        return listed;
    }

    std::optional<std::vector<SwitchEntry>> switchList() override {
        // The cost is added first, so the event carries the time at which the reading ended.
        // Actions that fall due in between run at the next poll or wait.
        d_.now_ += d_.switchListCost;
        std::vector<SwitchEntry> entries;
        entries.reserve(d_.switchList_.size());
        for (const auto& e : d_.switchList_) entries.push_back({e.hwnd, e.title, e.hidden, 0});
        d_.record({.time = d_.now_, .kind = Event::Kind::SwitchListRead, .a = static_cast<ULONG>(entries.size())});
        return entries;
    }

    // The attempt is recorded whether or not it succeeds; it fails when the test asked for that or
    // the display is already lost.
    bool release() override {
        d_.record({.time = d_.now_, .kind = Event::Kind::Released});
        return !d_.failRelease && !d_.lost_;
    }

    void trace(const Trace& t) override {
        Event e{.time = d_.now_, .kind = Event::Kind::Posted, .hwnd = t.hwnd, .a = t.a, .b = t.b, .c = t.c};
        switch (t.kind) {
        case Trace::Kind::TimerArmed: e.kind = Event::Kind::TimerArmed; break;
        case Trace::Kind::TimerStopped: e.kind = Event::Kind::TimerStopped; break;
        case Trace::Kind::TimerFailed: e.kind = Event::Kind::TimerFailed; break;
        case Trace::Kind::Posted: e.kind = Event::Kind::Posted; break;
        // Dispatched messages are left out of the journal; the other kinds map one to one to an
        // event.
        case Trace::Kind::Dispatched: return;
        }
        d_.record(e);
    }

    bool anotherCopyRuns() override { return d_.anotherCopyRuns; }

    bool allowTimer() override {
        // A negative count means no limit and is never decremented. A count of 2 allows two
        // starts, then stays at 0 and refuses the rest.
        if (d_.timerStartsAllowed < 0) return true;
        if (d_.timerStartsAllowed == 0) return false;
        --d_.timerStartsAllowed;
        return true;
    }

private:
    SimWindow* find(HWND hwnd) {
        auto it = d_.windows_.find(hwnd);
        return it == d_.windows_.end() ? nullptr : &it->second;
    }

    // A reference, not a copy: the Desktop must outlive the driver that connect returned.
    Desktop& d_;
    EventSink* sink_ = nullptr;  // the layer's, once it has polled
};

Desktop::Desktop(Size screenSize) : screen(screenSize) {}

std::unique_ptr<Driver> Desktop::connect() { return std::make_unique<Connection>(*this); }

// Handles of other programs come from their own counter, starting at 0x70001, while the program's
// windows start at 0x10001.
HWND Desktop::addEntry(std::string title, bool hidden) {
    const HWND hwnd = nextForeignHandle_++;
    switchList_.push_back({hwnd, std::move(title), hidden});
    return hwnd;
}

void Desktop::removeEntry(HWND hwnd) {
    std::erase_if(switchList_, [hwnd](const Entry& e) { return e.hwnd == hwnd; });
}

void Desktop::at(uint64_t time, std::function<void(Desktop&)> action) {
    // The running number settles ties, so actions given for the same time run in the order they
    // were scheduled.
    schedule_.push_back({time, scheduleOrder_++, std::move(action)});
}

void Desktop::pointer(ULONG windowId, bool down, int x, int y) {
    const SimWindow* w = window(windowId);
    // With no such window, or outside a poll or wait, the event is silently dropped.
    if (w && sink_) sink_->pointerButton(w->hwnd, 1, down, x, y);
}

void Desktop::clickAt(uint64_t time, ULONG windowId) {
    at(time, [windowId](Desktop& d) {
        // The window is looked up when the action runs, so a test may script a click on a window
        // that does not exist yet.
        const SimWindow* w = d.window(windowId);
        if (!w) return;
        // The centre is taken before the press, as the program may move or destroy the window in
        // answer to it; pointer then looks the window up again for the release. A width of 75
        // gives x = 37.
        const int x = w->rect.cx / 2, y = w->rect.cy / 2;
        d.pointer(windowId, true, x, y);
        d.pointer(windowId, false, x, y);
    });
}

void Desktop::pointerAt(uint64_t time, ULONG windowId, bool down, int x, int y) {
    at(time, [=](Desktop& d) { d.pointer(windowId, down, x, y); });
}

void Desktop::keyAt(uint64_t time, uint32_t codepoint, ULONG modifiers, ULONG virtualKey) {
    at(time, [=](Desktop& d) {
        // The simulated keyboard has one layout: what it types is the character itself.
        if (HWND frame = d.frameForInput(); frame && d.sink_)
            d.sink_->key(frame, codepoint, virtualKey, modifiers, codepoint);
    });
}

void Desktop::postAt(uint64_t time, ULONG windowId, ULONG msg, ULONG mp1, ULONG mp2) {
    at(time, [=](Desktop& d) {
        if (const SimWindow* w = d.window(windowId); w && d.sink_) d.sink_->messageArrived(w->hwnd, msg, mp1, mp2);
    });
}

void Desktop::closeAt(uint64_t time) {
    at(time, [](Desktop& d) {
        if (HWND frame = d.frameForInput(); frame && d.sink_) d.sink_->closeRequested(frame);
    });
}

void Desktop::addEntryAt(uint64_t time, std::string title, bool hidden) {
    // The handle is known only once the action has run, so it is kept in lateEntries_ for the test
    // to fetch.
    at(time, [title = std::move(title), hidden](Desktop& d) { d.lateEntries_.push_back(d.addEntry(title, hidden)); });
}

void Desktop::decorationsChangeAt(uint64_t time, Extents decorations) {
    at(time, [decorations](Desktop& d) {
        // Stored before the sink is told, so that a program asking for the frame's extents in
        // answer gets the new ones.
        d.frameDecorations = decorations;
        if (HWND frame = d.frameForInput(); frame && d.sink_) d.sink_->extentsChanged(frame);
    });
}

void Desktop::desktopChangeAt(uint64_t time, std::function<void(Desktop&)> change) {
    at(time, [change = std::move(change)](Desktop& d) {
        // The change must come first: a program that measures again when told would otherwise read
        // the old scale and label sizes.
        change(d);
        if (d.sink_) d.sink_->desktopChanged();
    });
}

void Desktop::loseDisplayAt(uint64_t time) {
    // Only sets the flag; runDue sees it before its next action, so even actions scheduled for the
    // same time but after this one do not run.
    at(time, [](Desktop& d) { d.lost_ = true; });
}

bool Desktop::runDue() {
    // Actions run in time order, and in the order they were scheduled within one time.
    for (;;) {
        // The schedule is not kept sorted, and the earliest action is searched afresh each round
        // because an action may add others, including ones already due.
        auto due = std::min_element(schedule_.begin(), schedule_.end(), [](const Scheduled& l, const Scheduled& r) {
            return l.time != r.time ? l.time < r.time : l.order < r.order;
        });
        if (lost_ || due == schedule_.end() || due->time > now_) break;
        // Moved out and erased before it runs: the action may call at, which can move the vector's
        // storage, and an entry left in place would run again.
        auto action = std::move(due->action);
        schedule_.erase(due);
        action(*this);
    }
    if (lost_ && !lostReported_) {
        // Keeps the message and the journal entry to one, however often runDue is called after the
        // loss.
        lostReported_ = true;
        std::fprintf(stderr, "sim: lost the simulated display\n");
        record({.time = now_, .kind = Event::Kind::DisplayLost});
    }
    return !lost_;
}

std::optional<uint64_t> Desktop::nextScheduled() const {
    std::optional<uint64_t> next;
    for (const auto& s : schedule_)
        if (!next || s.time < *next) next = s.time;
    return next;
}

HWND Desktop::frameForInput() const {
    // The most recently made frame that is on the screen has the focus.
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        auto w = windows_.find(*it);
        if (w != windows_.end() && w->second.kind == WidgetKind::Frame && w->second.visible) return *it;
    }
    return NULLHANDLE;
}

Extents Desktop::extentsOf(const SimWindow& w) const {
    // Tested before frameDecorations, so with decorationsOnceShown even explicitly set decorations
    // count as none until the frame has been shown. Windows that are not frames have none at any
    // time.
    if (w.kind != WidgetKind::Frame || (decorationsOnceShown && !w.shownOnce)) return {};
    if (frameDecorations) return *frameDecorations;
    const int border = (w.frameFlags & (FCF_DLGBORDER | FCF_SIZEBORDER)) ? borderWidth : 0;
    const int title = (w.frameFlags & FCF_TITLEBAR) ? titleBarHeight : 0;
    // With the default sizes a frame that has a border and a title bar gets 4 pixels at the sides
    // and bottom and 26 on top.
    return {border, border, border + title, border};
}

Rect Desktop::platformRect(const SimWindow& w) const {
    // A window without a parent is measured from the screen's bottom: on a screen 768 high, y =
    // 100 and a height of 200 give 768 - 100 - 200 = 468.
    if (w.parent == NULLHANDLE) return {w.rect.x, screen.cy - w.rect.y - w.rect.cy, w.rect.cx, w.rect.cy};
    auto parent = windows_.find(w.parent);
    if (parent == windows_.end()) return w.rect;
    const SimWindow& p = parent->second;
    // A frame's native window is what its decorations leave; its children are placed in that.
    const Extents e = extentsOf(p);
    const int height = p.rect.cy - e.top - e.bottom;
    // Flips y within the parent's inner height, then adds the bottom border to measure from the
    // outer corner. In a frame 300 high with 26 on top and 4 below, the inner height is 270, and a
    // child at y = 10, 20 high, lands at 270 - 10 - 20 + 4 = 244.
    return {w.rect.x + e.left, height - w.rect.y - w.rect.cy + e.bottom, w.rect.cx, w.rect.cy};
}

void Desktop::record(Event e) { journal_.push_back(std::move(e)); }

std::vector<Event> Desktop::journal(Event::Kind kind) const {
    std::vector<Event> out;
    std::copy_if(journal_.begin(), journal_.end(), std::back_inserter(out),
                 [kind](const Event& e) { return e.kind == kind; });
    return out;
}

const SimWindow* Desktop::window(ULONG id) const {
    // Going by creation order makes the oldest live window win when several share an ID. The
    // pointer holds until that window is destroyed.
    for (HWND h : creationOrder_)
        if (auto it = windows_.find(h); it != windows_.end() && it->second.id == id) return &it->second;
    return nullptr;
}

const SimWindow* Desktop::windowByHandle(HWND hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

std::string describe(const Event& e) {
    // Indexed by the value of Event::Kind, so the names must keep the order of the enumerators; a
    // kind added there needs its name at the same place here.
    static const char* const names[] = {"created", "destroyed", "placed", "shown", "hidden", "activated",
                                        "minimized", "enabled", "disabled", "text", "icon", "timer-armed",
                                        "timer-stopped", "timer-failed", "posted", "posted-away",
                                        "switch-list-read", "focus-moved", "display-lost", "released"};
    std::ostringstream out;
    // Only the handle is printed in hexadecimal; without the switch back to decimal the numbers
    // after it would be hexadecimal too.
    out << e.time << "ms " << names[static_cast<int>(e.kind)] << " hwnd=0x" << std::hex << e.hwnd << std::dec
        << " a=" << e.a << " b=" << e.b << " c=" << e.c << " rect=(" << e.rect.x << "," << e.rect.y << ","
        << e.rect.cx << "," << e.rect.cy << ")";
    if (!e.text.empty()) out << " \"" << e.text << "\"";
    return out.str();
}

}  // namespace pm::sim
