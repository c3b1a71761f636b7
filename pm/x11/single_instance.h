// single_instance.h - one copy of a program per display, as ICCCM's manager selections do it.
//
// A program that runs once per display (ModuleInfo::onePerDisplay) owns a selection of its own
// on its screen, "_PM_ONE_COPY_<MODULE>_S<screen>", held by a small window that is never shown.
// A copy started while it is owned does not run: it asks the running copy's window to come
// forward and ends through its program's ordinary path (X11Driver::anotherCopyRuns). The owner
// window carries the property _PM_ONE_COPY (a WINDOW: the running copy's frame, 0 until it is
// shown), so that a real copy is told from another program holding the name. A copy that ends,
// or dies, frees the selection with its connection.
#pragma once

#include "pm/x11/atoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace pm::x11 {

class SingleInstance {
public:
    // The program alone on the display: nothing claimed (not a one-per-display program, or the
    // claim could not be made).
    SingleInstance() = default;

    // Claims the selection for `module` on `screen` of the display (named `displayName` in
    // what is said). Race-free: the owner is looked at and set under one server grab, so of two
    // copies started at the same instant exactly one owns it. In three steps, so that its
    // requests travel with start-up's own batches and cost no round trip of their own:
    //   ask()    with the first batch: the owner window, the change of one of its properties
    //            that tells the server's time, and the atoms of the names;
    //   look()   once they are answered, before the second batch: who owns the name, asked
    //            under the grab;
    //   settle() after the second batch is sent: the name taken and the grab released, or
    //            the copy that runs learned of.
    // Until settled it reads the connection's events directly: no event may be selected
    // before look() but the ones it asked for.
    static SingleInstance ask(xcb_connection_t* c, const xcb_screen_t& screen, const std::string& module,
                              const std::string& displayName);
    void look(xcb_connection_t* c);
    void settle(xcb_connection_t* c);

    // Whether another copy of the program runs: this one must end.
    bool anotherCopyRuns() const { return runningCopy_ != XCB_WINDOW_NONE; }
    // Asks whether this copy's claim held, to travel with other requests (the first frame's map).
    void askCheck(xcb_connection_t* c);
    // Names `frame`, once it is shown, as the window a later copy brings forward (the first
    // frame only). Reads first whether this copy's claim held (its answer come by then).
    void publish(xcb_connection_t* c, xcb_window_t frame);
    // The copy that must end: asks the running copy's window to become active, through the
    // manager where one speaks EWMH, else by raising (and mapping) it. Says so on stderr.
    void bringForward(xcb_connection_t* c, const xcb_screen_t& screen, const Atoms& atoms, bool ewmhManager) const;

private:
    // One look at the name's owner under the grab, then taking it or learning of its holder;
    // false when the holder ended between the look and the read of its window (look again).
    bool takeOrLearn(xcb_connection_t* c, xcb_get_selection_owner_cookie_t lookedAt);
    void giveUp(xcb_connection_t* c);  // the claim could not be made: the program runs alone

    struct Asked {
        xcb_intern_atom_cookie_t selection, marker, pid;
    };
    std::optional<Asked> asked_;                      // between ask() and look()
    std::optional<xcb_get_selection_owner_cookie_t> looked_;  // between look() and settle()
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;        // ours, while this copy owns the selection
    xcb_atom_t marker_ = XCB_ATOM_NONE;           // _PM_ONE_COPY
    bool published_ = false;
    xcb_window_t runningCopy_ = XCB_WINDOW_NONE;  // the owner window of the copy that runs
    xcb_window_t runningFrame_ = XCB_WINDOW_NONE;  // that copy's frame, as it named it
    uint32_t runningPid_ = 0;                      // its process, when it said (0: not said)
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;      // the server's time when this copy claimed
    xcb_get_selection_owner_cookie_t ownerCheck_{};  // who owns the name once this copy took it
    bool checkToAsk_ = false;                        // the name taken, ownerCheck_ not asked yet
    bool checkPending_ = false;                      // ownerCheck_ not read yet
    std::string selectionName_;
    std::string displayName_;
};

}  // namespace pm::x11
