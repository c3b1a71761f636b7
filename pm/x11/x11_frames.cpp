// x11_frames.cpp - a frame's decorations: learning them from the window manager, early or
// late, and keeping the outer frame where the program placed it.
//
// Managers tell their decorations in different ways and at different times: some answer
// _NET_REQUEST_FRAME_EXTENTS before the window is mapped (openbox, xfwm4, mutter), some set
// _NET_FRAME_EXTENTS only once they have it (kwin, fvwm, fluxbox, awesome), and some say
// nothing (twm, i3): their decorations are the frame they reparent the window into, where that
// frame hugs the window, or the X border they give it (cwm). Each way is named in decorations.h.
// Whenever they become known or change, the X window is sized and moved so that, decorations
// included, the frame covers the rectangle the program asked for.
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/frame_properties.h"
#include "pm/x11/x_geometry.h"

#include <algorithm>
#include <cstring>

namespace pm::x11 {
namespace {

// Waiting this long for a manager to tell a frame's decorations is plenty for a live manager
// (they answer within a few milliseconds) and short enough that a hung one does not hold up
// the program's window.
constexpr int kFrameExtentsWaitMs = 250;
constexpr int kDecorationsAfterMapWaitMs = 500;
// How often a size left at one asked earlier (FrameRecord's stale-size rule) is asked again:
// enough for a manager's late answer, never a fight with it.
constexpr int kAskAgainAtMost = 3;
constexpr int kRemeasuredChangesAtMost = 8;

bool isPropertyChange(const xcb_generic_event_t& e, xcb_window_t window, xcb_atom_t atom) {
    if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
    return p.window == window && p.atom == atom;
}

bool isMapped(const xcb_generic_event_t& e, xcb_window_t window) {
    if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
    return reinterpret_cast<const xcb_map_notify_event_t&>(e).window == window;
}

}  // namespace

bool X11Driver::realise(HWND frame) {
    NativeWindow* f = findFrame(frame);
    if (!f) return false;
    if (f->created) return true;
    // Where its decorations are known before mapping, its map may wait for the program's
    // first wait: until then what is asked goes out only where an answer is waited for.
    quiet_ = !desktop_.anyManager || desktop_.asksFrameExtents;
    if (!createNative(frame, *f)) return false;
    xcb_connection_t* c = connection_.get();

    // Decorations known before mapping let the window be mapped at its final size. A manager
    // that does not list _NET_REQUEST_FRAME_EXTENTS would only make the program wait for nothing:
    // whether it does was read with the manager at start-up.
    if (desktop_.asksFrameExtents) {
        requestFrameExtents(c, atoms_, screen_->root, frame);
        xcb_flush(c);  // with the frame's making, before the confirmation's answer is waited for
        // The manager the root named at start-up is confirmed with the frame's requests: one
        // that died left its name behind, and nobody would answer.
        if (manager_.checkWindow() != XCB_WINDOW_NONE) {
            waitForExtents(frame, kFrameExtentsWaitMs);
            if (auto told = toldDecorations(frame, true)) setDecorations(frame, told->first, told->second);
        }
    }

    // The windows made inside the frame while it waited, parents before their children.
    std::vector<std::pair<uint64_t, HWND>> waiting;
    for (const auto& [id, w] : windows_)
        if (w.frame == frame && !w.created && id != frame) waiting.emplace_back(w.order, id);
    std::ranges::sort(waiting);
    for (const auto& [order, id] : waiting) {
        NativeWindow* w = find(id);
        if (w && find(w->parent) && find(w->parent)->created && !createNative(id, *w)) forget(id);
    }
    return true;
}

void X11Driver::awaitDecorations(HWND frame) {
    xcb_connection_t* c = connection_.get();
    // Whether there is a manager at all, and whether it speaks EWMH, was read at start-up.
    if (!desktop_.anyManager) {
        setDecorations(frame, Extents{}, DecorationWay::NoManager);  // nobody decorates the window
        return;
    }
    const bool ewmh = manager_.checkWindow() != XCB_WINDOW_NONE;
    // A manager maps the window once it has taken it in, with its decorations settled: some
    // (awesome, kwin) change the decorations they told before mapping as they do.
    waitFor([&](const xcb_generic_event_t& e) { return isMapped(e, frame); }, kDecorationsAfterMapWaitMs);
    if (!findFrame(frame)) return;
    // The X border it may have given the window meanwhile counts as decoration too; read with
    // the decorations it tells now, in one round trip. The size read is the one the stale-size
    // check below starts from while nothing was asked since.
    const auto geometryCookie = xcb_get_geometry(c, frame);
    const auto extentsCookie = ewmh ? std::optional{askFrameExtents(c, atoms_, frame)} : std::nullopt;
    if (extentsCookie) findFrame(frame)->record->extentsReadAt = extentsCookie->sequence;
    auto shownSize = reply<xcb_get_geometry_reply_t>(c, geometryCookie, xcb_get_geometry_reply);
    const std::optional<Extents> toldNow = extentsCookie ? collectFrameExtents(c, *extentsCookie) : std::nullopt;
    if (!findFrame(frame)) return;
    const Rect askedWhenRead = findFrame(frame)->record->asked;
    if (shownSize) findFrame(frame)->record->learning().ownBorder = shownSize->border_width;
    std::optional<std::pair<Extents, DecorationWay>> learned;
    if (ewmh) {
        learned = decorationsTold(frame, false, toldNow);
        // Told none yet, or none at all: some managers (awesome) set empty decorations as they
        // map the window and the real ones a moment later.
        const uint64_t deadline = now() + kFrameExtentsWaitMs;
        auto toldEmpty = [&] {
            const NativeWindow* f = findFrame(frame);
            return f && f->record->decorations().toldEmpty;
        };
        while ((!learned || toldEmpty()) && now() < deadline) {
            if (!waitForExtents(frame, static_cast<int>(deadline - now()))) break;
            if (auto later = toldDecorations(frame, false)) learned = later;
            if (learned && learned->second == DecorationWay::ToldEmptyThenReal) break;
        }
    }
    // A manager that tells nothing (twm, i3) still shows its frame, or a border.
    if (!learned) learned = decorationsFromParent(frame);
    if (!learned) return;
    setDecorations(frame, learned->first, learned->second);
    // Whether a frame hugs the window shows only once the window's size changed inside it:
    // measured again once the manager has given the window the size just asked, the client
    // area the program reads next is already the one it keeps.
    if (learned->second == DecorationWay::MeasuredFromFrame && waitForSize(frame, kFrameExtentsWaitMs))
        if (auto again = decorationsFromParent(frame)) setDecorations(frame, again->first, again->second);
    // A manager still taking the window in may drop the size asked meanwhile, or undo it, and
    // never say so: the window left at a size asked earlier, once the manager had a moment to
    // answer, is asked for it again.
    Size seen;
    auto earlierSize = [&] {
        const NativeWindow* f = findFrame(frame);
        auto g = std::move(shownSize);
        if (!f) return false;
        if (!g || f->record->asked != askedWhenRead)
            g = reply<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, frame), xcb_get_geometry_reply);
        if (!g) return false;
        seen = {g->width, g->height};
        return f->record->leftAtEarlierSize(seen);
    };
    const auto configured = [&](const xcb_generic_event_t& e) {
        return (e.response_type & 0x7F) == XCB_CONFIGURE_NOTIFY &&
               reinterpret_cast<const xcb_configure_notify_event_t&>(e).window == frame;
    };
    if (!earlierSize()) return;
    // The event that answers stays queued for onConfigured, which learns the border from it.
    inbox_.waitUntilQueued(configured, kFrameExtentsWaitMs);
    if (NativeWindow* f = findFrame(frame); f && f->record->askedAgain == 0 && earlierSize()) askAgain(frame, *f, seen);
}

void X11Driver::askAgain(HWND frame, NativeWindow& window, Size shown) {
    FrameRecord& record = *window.record;
    ++record.askedAgain;
    debugLine("window 0x%08x left at an earlier size %dx%d by the manager: asked again for %dx%d", frame, shown.cx,
              shown.cy, record.asked.cx, record.asked.cy);
    placeFrame(frame, window);
}

std::optional<Size> X11Driver::imposedClientSize(HWND frame) {
    const NativeWindow* f = findFrame(frame);
    return f ? f->record->imposed : std::nullopt;
}

bool X11Driver::waitForExtents(HWND frame, int timeoutMs) {
    return waitFor([&](const xcb_generic_event_t& e) { return isPropertyChange(e, frame, atoms_._NET_FRAME_EXTENTS); },
                   timeoutMs) != nullptr;
}

bool X11Driver::waitForSize(HWND frame, int timeoutMs) {
    const NativeWindow* f = findFrame(frame);
    if (!f) return false;
    const Rect asked = f->record->asked;
    EventPtr answer = waitFor(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) return false;
            const auto& n = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            return n.window == frame && n.width == dimension(asked.cx) && n.height == dimension(asked.cy);
        },
        timeoutMs);
    if (!answer) return false;
    NativeWindow* answered = findFrame(frame);
    if (!answered) return true;
    answered->record->answered = true;
    answered->record->learning().ownBorder =
        reinterpret_cast<const xcb_configure_notify_event_t&>(*answer).border_width;
    return true;
}

std::optional<std::pair<Extents, DecorationWay>> X11Driver::toldDecorations(HWND frame, bool beforeMapping) {
    NativeWindow* f = findFrame(frame);
    if (!f) return std::nullopt;
    const auto cookie = askFrameExtents(connection_.get(), atoms_, frame);
    f->record->extentsReadAt = cookie.sequence;
    return decorationsTold(frame, beforeMapping, collectFrameExtents(connection_.get(), cookie));
}

std::optional<std::pair<Extents, DecorationWay>> X11Driver::decorationsTold(HWND frame, bool beforeMapping,
                                                                            std::optional<Extents> told) {
    NativeWindow* f = findFrame(frame);
    if (!f || !told) return std::nullopt;
    FrameDecorations& d = f->record->learning();
    const Extents extents = withOwnBorder(*told, d.ownBorder);
    if (*told == Extents{}) {
        d.toldEmpty = true;
        return std::pair{extents, beforeMapping ? DecorationWay::ToldBeforeMapping : DecorationWay::ToldAfterMapping};
    }
    if (beforeMapping) return std::pair{extents, DecorationWay::ToldBeforeMapping};
    if (d.toldEmpty) return std::pair{extents, DecorationWay::ToldEmptyThenReal};
    // The same as told before mapping: still that way.
    if (d.way == DecorationWay::ToldBeforeMapping && d.extents == extents) return std::pair{extents, d.way};
    return std::pair{extents, DecorationWay::ToldAfterMapping};
}

std::optional<std::pair<Extents, DecorationWay>> X11Driver::decorationsFromParent(HWND frame) {
    xcb_connection_t* c = connection_.get();
    NativeWindow* f = findFrame(frame);
    if (!f) return std::nullopt;
    // The top-level window that stands on the root for the frame: the manager's, or the frame itself.
    xcb_window_t top = frame;
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, top), xcb_query_tree_reply);
        if (!tree) return std::nullopt;
        if (tree->parent == screen_->root || tree->parent == XCB_WINDOW_NONE) break;
        top = tree->parent;
    }
    // A manager resizes its frame and the window inside it in two requests: a look that fell
    // between them would see a frame that does not fit the window. A frame is looked at again
    // until two looks agree (one more round trip when nothing moved).
    struct Look {
        XcbPtr<xcb_get_geometry_reply_t> outer, own;
        XcbPtr<xcb_translate_coordinates_reply_t> where;
        bool same(const Look& o) const {
            return outer->x == o.outer->x && outer->y == o.outer->y && outer->width == o.outer->width &&
                   outer->height == o.outer->height && own->width == o.own->width && own->height == o.own->height &&
                   own->border_width == o.own->border_width && where->dst_x == o.where->dst_x &&
                   where->dst_y == o.where->dst_y;
        }
    };
    auto lookAt = [&]() -> std::optional<Look> {
        const auto geometryCookie = xcb_get_geometry(c, top);
        const auto ownCookie = xcb_get_geometry(c, frame);
        const auto whereCookie = xcb_translate_coordinates(c, frame, screen_->root, 0, 0);
        Look l{reply<xcb_get_geometry_reply_t>(c, geometryCookie, xcb_get_geometry_reply),
               reply<xcb_get_geometry_reply_t>(c, ownCookie, xcb_get_geometry_reply),
               reply<xcb_translate_coordinates_reply_t>(c, whereCookie, xcb_translate_coordinates_reply)};
        if (!l.outer || !l.own || !l.where) return std::nullopt;
        return l;
    };
    std::optional<Look> look = lookAt();
    for (int tries = 0; look && top != frame && tries < 3; ++tries) {
        std::optional<Look> again = lookAt();
        if (!again || again->same(*look)) break;
        look = std::move(again);
    }
    if (!look) return std::nullopt;
    const auto& outer = look->outer;
    const auto& own = look->own;
    const auto& where = look->where;
    FrameDecorations& d = f->record->learning();
    d.ownBorder = own->border_width;
    // No frame: what stands around the window is the border the manager may have given it.
    if (top == frame) return std::pair{withOwnBorder({}, d.ownBorder), DecorationWay::OwnBorderOnly};
    // A frame drawn with an alpha channel (weston's) holds a shadow around what the user sees
    // as decorations: its size tells nothing of them, and the window keeps its whole size.
    if (outer->depth == 32) return std::pair{Extents{}, DecorationWay::FrameWithAlpha};
    const FrameSample sample{
        {outer->x, outer->y, outer->width + 2 * outer->border_width, outer->height + 2 * outer->border_width},
        {where->dst_x, where->dst_y, own->width, own->height}};
    if (d.managerFrame != top) {  // another frame: what the last one did tells nothing of it
        d.managerFrame = top;
        d.remeasuredChanges = 0;
        d.sample.reset();
        d.sampleBefore.reset();
    }
    if (d.sample && (d.sample->window.cx != sample.window.cx || d.sample->window.cy != sample.window.cy))
        d.sampleBefore = d.sample;
    d.sample = sample;
    const Slack slack = d.sampleBefore ? slackBetween(*d.sampleBefore, sample) : Slack{};
    return std::pair{decorationsOf(sample, slack), DecorationWay::MeasuredFromFrame};
}

bool X11Driver::setDecorations(HWND frame, const Extents& extents, DecorationWay way) {
    NativeWindow* f = findFrame(frame);
    if (!f) return false;
    const bool first = !f->record->learningBegun();
    FrameDecorations& d = f->record->learning();
    if (!first && d.extents == extents && d.way == way) return false;
    const bool changed = first || d.extents != extents;
    d.extents = extents;
    d.way = way;
    debugLine("decorations of window 0x%08x: left %d, right %d, top %d, bottom %d (%s)", frame, extents.left,
              extents.right, extents.top, extents.bottom, nameOf(way));
    if (changed && f->created) placeFrame(frame, *f);
    return changed;
}

void X11Driver::placeFrame(HWND frame, NativeWindow& window) {
    xcb_connection_t* c = connection_.get();
    FrameRecord& record = *window.record;
    const Rect inner = innerOf(record.outer, frameExtents(frame));
    // The position is asked for only when it changed: a manager keeps its frame's corner where
    // it is when only the size changes, while some (twm) would take a repeated position as the
    // place of the window's border and move the frame by the width of theirs.
    const bool move = inner.x != record.asked.x || inner.y != record.asked.y;
    record.asking(inner);
    // The size hints first: a manager refuses a size outside the minimum and maximum it knows.
    setFixedGeometryHints(c, frame, inner);
    resize(window, inner.cx, inner.cy);
    const uint32_t values[] = {static_cast<uint32_t>(coordinate(inner.x)), static_cast<uint32_t>(coordinate(inner.y)),
                               dimension(inner.cx), dimension(inner.cy)};
    const uint16_t mask = XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    if (move)
        xcb_configure_window(c, frame, mask | XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    else
        xcb_configure_window(c, frame, mask, values + 2);
    flush();
}

void X11Driver::onPropertyChanged(const xcb_property_notify_event_t& event, EventSink& sink) {
    if (event.atom != atoms_._NET_FRAME_EXTENTS) return;
    NativeWindow* f = findFrame(event.window);
    if (!f || !f->created) return;
    // A change the server made before the layer last read them is in what it read.
    if (reinterpret_cast<const xcb_generic_event_t&>(event).full_sequence < f->record->extentsReadAt) return;
    // Told at any time, however late: followed. A manager that takes them back tells none.
    const auto told = toldDecorations(event.window, false)
                          .value_or(std::pair{withOwnBorder({}, f->record->learning().ownBorder),
                                              DecorationWay::ToldAfterMapping});
    if (setDecorations(event.window, told.first, told.second)) sink.extentsChanged(event.window);
}

void X11Driver::onReparented(const xcb_reparent_notify_event_t& event, EventSink& sink) {
    const NativeWindow* f = findFrame(event.window);
    if (!f || !f->created || event.event != event.window) return;
    std::optional<std::pair<Extents, DecorationWay>> learned;
    const DecorationWay way = f->record->decorations().way;
    const bool told = way == DecorationWay::ToldBeforeMapping || way == DecorationWay::ToldAfterMapping ||
                      way == DecorationWay::ToldEmptyThenReal;
    if (event.parent == screen_->root)
        learned = std::pair{Extents{}, DecorationWay::NoManager};  // the manager let go of it (it ended)
    else if (told && f->record->learningBegun())
        return;  // a manager that tells them: a change comes as a change of the property
    else if (!readFrameExtents(connection_.get(), atoms_, event.window))
        learned = decorationsFromParent(event.window);  // one that publishes them tells them as a property
    if (learned && setDecorations(event.window, learned->first, learned->second)) sink.extentsChanged(event.window);
}

void X11Driver::onConfigured(const xcb_configure_notify_event_t& event, EventSink& sink) {
    NativeWindow* f = findFrame(event.window);
    if (!f || !f->created || event.event != event.window) return;
    xcb_connection_t* c = connection_.get();
    const HWND frame = event.window;
    auto keptAt = [&](std::optional<Size> imposed) {  // records the manager's own size; tells the core
        const std::optional<Size>& kept = f->record->imposed;
        const bool same = imposed.has_value() == kept.has_value() &&
                          (!imposed || (imposed->cx == kept->cx && imposed->cy == kept->cy));
        if (same) return true;
        f->record->imposed = imposed;
        if (imposed) {
            resize(*f, imposed->cx, imposed->cy);
            debugLine("window 0x%08x kept at %dx%d by the manager", frame, imposed->cx, imposed->cy);
        }
        sink.extentsChanged(frame);
        return (f = findFrame(frame)) != nullptr;
    };
    if (event.width == dimension(f->record->asked.cx) && event.height == dimension(f->record->asked.cy)) {
        f->record->answered = true;
        if (!keptAt(std::nullopt)) return;
    } else if (f->record->mapPending && (event.response_type & 0x80)) {
        // A manager's note on a window it has not taken in (openbox sends one as it answers
        // _NET_REQUEST_FRAME_EXTENTS): the size the window had then, not one it keeps.
        return;
    } else {
        // What the server shows now: the event may be older than the last request.
        auto geometry = reply<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, frame), xcb_get_geometry_reply);
        if (!(f = findFrame(frame)) || !geometry) return;
        const Size now{geometry->width, geometry->height};
        const FrameRecord& record = *f->record;
        const bool atAsked = now.cx == dimension(record.asked.cx) && now.cy == dimension(record.asked.cy);
        // A manager still taking the window in when the layer asked for its size may apply,
        // after that request, the size it read when the window was mapped: the window is then
        // left at a size the layer asked earlier while its decorations stand around the
        // rectangle the program placed. Once the manager had answered the last request, an
        // older size the server still shows is asked again (a few times at most).
        const bool stale = record.leftAtEarlierSize(now);
        if (stale && record.answered && record.askedAgain < kAskAgainAtMost) {
            askAgain(frame, *f, now);
            return;
        }
        // A size the layer never asked is the manager's own choice (a minimum of its own, its
        // own resize): the client area is what the user sees, and the program's controls
        // follow it.
        if (atAsked && !keptAt(std::nullopt)) return;
        if (!atAsked && !stale && !keptAt(now)) return;
    }
    // The manager's frame, or the border it gave the window, may have changed with it.
    FrameDecorations& d = f->record->learning();
    const bool borderChanged = event.border_width != d.ownBorder;
    d.ownBorder = event.border_width;
    std::optional<std::pair<Extents, DecorationWay>> learned;
    switch (d.way) {
    case DecorationWay::MeasuredFromFrame:
    case DecorationWay::OwnBorderOnly:
        // Each change resizes the window, which is measured again: a frame that never settles
        // around it is followed a few times, not fought with for ever.
        if (d.remeasuredChanges >= kRemeasuredChangesAtMost) break;
        if ((learned = decorationsFromParent(frame)) && learned->first != d.extents) ++d.remeasuredChanges;
        break;
    case DecorationWay::ToldBeforeMapping:
    case DecorationWay::ToldAfterMapping:
    case DecorationWay::ToldEmptyThenReal:
        if (borderChanged) learned = std::pair{withOwnBorder(d.extents, d.ownBorder), d.way};
        break;
    case DecorationWay::NoManager:
    case DecorationWay::FrameWithAlpha:
        break;
    }
    if (learned && setDecorations(frame, learned->first, learned->second)) sink.extentsChanged(frame);
}

}  // namespace pm::x11
