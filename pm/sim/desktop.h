// desktop.h - an in-memory desktop with a virtual clock, for deterministic tests.
//
// A test builds a Desktop (screen, decorations, the other programs' windows in the
// switch list, input scripted at virtual times), connects the layer to it with
// pm::useDriver(desktop.connect()), runs a program's main unchanged, and then reads
// the journal of everything the program did, each effect with its virtual time.
// When the program waits with nothing due, time jumps to the next timer or scripted
// event: nothing sleeps on a real clock.
#pragma once

#include "pm/driver.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pm::sim {

struct Event {
    enum class Kind {
        Created,       // hwnd, parent, id (a), rect, text
        Destroyed,     // hwnd
        Placed,        // hwnd, rect (native), platform (bottom-left origin)
        Shown,         // hwnd
        Hidden,        // hwnd
        Activated,     // hwnd
        Minimized,     // hwnd
        Enabled,       // hwnd
        Disabled,      // hwnd
        TextSet,       // hwnd, text
        IconSet,       // hwnd, a = number of images
        TimerArmed,    // hwnd, a = timer id, b = period
        TimerStopped,  // hwnd, a = timer id
        TimerFailed,   // hwnd, a = timer id, b = period
        Posted,        // to one of the program's own windows: hwnd, a = msg, b = mp1, c = mp2
        PostedAway,    // to another program's window: hwnd, a = msg, b = mp1, c = mp2
        SwitchListRead,  // a = entries reported
        FocusMoved,    // hwnd: the frame, a: the control that holds its focus now (0: none)
        DisplayLost,
        Released,
    };
    uint64_t time = 0;
    Kind kind;
    HWND hwnd = NULLHANDLE;
    HWND parent = NULLHANDLE;
    ULONG a = 0, b = 0, c = 0;
    Rect rect;      // native
    Rect platform;  // the same rectangle measured from the parent's bottom-left corner
    std::string text;
};

std::string describe(const Event& e);

// One of the program's windows as the desktop sees it.
struct SimWindow {
    HWND hwnd = NULLHANDLE;
    HWND parent = NULLHANDLE;
    WidgetKind kind = WidgetKind::Client;
    ULONG id = 0;
    ULONG frameFlags = 0;
    std::string text;
    Rect rect;  // native; for frames the outer rectangle on the screen
    bool visible = false;
    bool shownOnce = false;
    bool enabled = true;
    bool minimized = false;
    Look lastPaint;
    int paints = 0;
};

class Desktop {
public:
    explicit Desktop(Size screen = {1024, 768});

    // The screen and the decorations a frame gets: a title bar on top, a border all round, all
    // in pixels; and how many pixels a unit of the program covers (the desktop's scale, at least 1).
    Size screen;
    int scale = 1;
    int titleBarHeight = 22;
    int borderWidth = 4;
    // The size in pixels a control needs to show a label, by the label as shown ('~' included):
    // the desktop's text at its density. A label not listed asks for nothing.
    std::map<std::string, Size, std::less<>> labelNeeds;
    // When set, every frame gets exactly these decorations instead.
    std::optional<Extents> frameDecorations;
    // A manager that tells a frame's decorations only once the frame is shown (kwin, twm):
    // until then the frame has none.
    bool decorationsOnceShown = false;
    // The program's message catalog in the person's language: a control's label, as the
    // program gives it, to the label shown. Empty: every label as the program gives it.
    std::map<std::string, std::string, std::less<>> translations;
    // Virtual milliseconds that reading the switch list takes.
    uint64_t switchListCost = 0;

    // Faults the desktop can be told to have.
    bool failWindowCreation = false;
    int timerStartsAllowed = -1;  // how many more WinStartTimer may succeed; -1: all
    bool failRelease = false;
    // Another copy of the program already runs on this desktop (a program that runs once per
    // display): the layer ends the run before it begins, and shows none of its windows.
    bool anotherCopyRuns = false;

    // The switch list: entries of other programs, oldest first; frames the program creates
    // with FCF_TASKLIST join it. Returns the window handle of the new entry.
    HWND addEntry(std::string title, bool hidden = false);
    void removeEntry(HWND hwnd);

    // Input and outside events at virtual times (milliseconds since the connection).
    void at(uint64_t time, std::function<void(Desktop&)> action);
    void clickAt(uint64_t time, ULONG windowId);  // press and release at the window's centre
    // One pointer button event at x, y native to the window (y down from its top).
    void pointerAt(uint64_t time, ULONG windowId, bool down, int x, int y);
    // A key: the character it produces (0 if none) and its virtual key (VK_*, 0 if none).
    void keyAt(uint64_t time, uint32_t codepoint, ULONG modifiers, ULONG virtualKey = 0);
    void postAt(uint64_t time, ULONG windowId, ULONG msg, ULONG mp1, ULONG mp2);  // from another program
    void closeAt(uint64_t time);                                                  // the close request
    void addEntryAt(uint64_t time, std::string title, bool hidden = false);
    // The manager changes the decorations every frame gets, and tells the program so (late
    // extents, a manager that restarts with another theme).
    void decorationsChangeAt(uint64_t time, Extents decorations);
    void loseDisplayAt(uint64_t time);
    // The desktop's density or font changes (what `change` does to the scale and to
    // labelNeeds), and the program is told so.
    void desktopChangeAt(uint64_t time, std::function<void(Desktop&)> change);
    // What another program does at once when the program posts to one of its windows (the
    // PostedAway event): input scheduled there for the present moment reaches the program
    // before its post returns.
    std::function<void(Desktop&, const Event&)> onPostedAway;

    // The driver the layer talks to. One connection at a time.
    std::unique_ptr<Driver> connect();

    uint64_t now() const { return now_; }
    const std::vector<Event>& journal() const { return journal_; }
    std::vector<Event> journal(Event::Kind kind) const;
    // The program's live window with that ID (the first one made), or nullptr.
    const SimWindow* window(ULONG id) const;
    const SimWindow* windowByHandle(HWND hwnd) const;
    // Handles of switch-list entries added at a given time by addEntryAt, in order.
    const std::vector<HWND>& lateEntries() const { return lateEntries_; }

private:
    friend class Connection;
    struct Entry {
        HWND hwnd;
        std::string title;
        bool hidden;
    };
    struct Scheduled {
        uint64_t time;
        uint64_t order;
        std::function<void(Desktop&)> action;
    };

    void record(Event e);
    Rect platformRect(const SimWindow& w) const;
    Extents extentsOf(const SimWindow& w) const;
    bool runDue();  // runs scheduled actions whose time has come; false if the display is lost
    std::optional<uint64_t> nextScheduled() const;
    HWND frameForInput() const;
    void pointer(ULONG windowId, bool down, int x, int y);

    uint64_t now_ = 0;
    uint64_t scheduleOrder_ = 0;
    HWND nextOwnHandle_ = 0x10001;
    HWND nextForeignHandle_ = 0x70001;
    bool lost_ = false;
    bool lostReported_ = false;
    EventSink* sink_ = nullptr;  // while the layer waits or polls
    std::vector<Entry> switchList_;
    std::vector<HWND> lateEntries_;
    std::map<HWND, SimWindow> windows_;
    std::vector<HWND> creationOrder_;
    std::vector<Scheduled> schedule_;
    std::vector<Event> journal_;
};

}  // namespace pm::sim
