// x11_driver.h - the window layer's display on an X server, through XCB.
#pragma once

#include "pm/driver.h"
#include "pm/x11/a11y/accessible_source.h"
#include "pm/x11/atoms.h"
#include "pm/x11/cairo_ptr.h"
#include "pm/x11/decorations.h"
#include "pm/x11/event_inbox.h"
#include "pm/x11/keyboard.h"
#include "pm/x11/label_text.h"
#include "pm/x11/message_catalog.h"
#include "pm/x11/monitors.h"
#include "pm/x11/switch_entry_cache.h"
#include "pm/x11/window_manager.h"
#include "pm/x11/xcb_ptr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pm::x11 {

namespace a11y {
class Bridge;
}

class X11Driver final : public Driver, private a11y::AccessibleSource {
public:
    // Connects to `displayName` (nullptr: $DISPLAY). nullptr after one line on stderr naming
    // the display that could not be opened.
    static std::unique_ptr<X11Driver> open(const char* displayName);
    ~X11Driver() override;

    uint64_t now() override;
    bool poll(EventSink& sink) override;
    bool wait(std::optional<uint64_t> deadline, EventSink& sink) override;
    Size screenSize() override;
    int pixelsPerUnit() override { return scale_; }

    HWND createWindow(const WindowSpec& spec) override;
    void destroyWindow(HWND hwnd) override;
    Extents frameExtents(HWND frame) override;
    std::optional<Size> imposedClientSize(HWND frame) override;
    void setGeometry(HWND hwnd, const Rect& rect) override;
    void show(HWND hwnd, bool visible) override;
    void activate(HWND frame) override;
    void minimize(HWND frame) override;
    void setText(HWND hwnd, std::string_view text) override;
    std::string translate(std::string_view label) override;
    void setEnabled(HWND hwnd, bool enabled) override;
    void setIcon(HWND frame, std::span<const IconImage> images) override;
    void paint(HWND hwnd, const Look& look) override;

    bool postToForeign(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) override;
    std::optional<std::vector<SwitchEntry>> switchList() override;

    bool release() override;

    // The connection, for tests that look at what the driver did from the server's side.
    xcb_connection_t* connection() const { return connection_.get(); }
    // The program's windows as desktop accessibility sees them; nullptr without a session bus.
    a11y::Bridge* accessibility() const { return accessibility_.get(); }

private:
    struct NativeWindow {
        WidgetKind kind = WidgetKind::Client;
        HWND parent = NULLHANDLE;  // NULLHANDLE for a frame
        HWND frame = NULLHANDLE;   // the top-level window it belongs to (itself for a frame)
        uint64_t order = 0;        // creation order: a parent comes before its children
        bool created = false;      // the X window exists on the server
        bool enabled = true;       // takes input (what a screen reader is told)
        WindowSpec spec;           // what it is created with; its rect kept current until then
        int width = 1;             // size of the X window
        int height = 1;
        SurfacePtr surface;        // created on first paint
        // Frames only.
        Rect placed;                       // where the program placed it, from the screen origin
        Rect outer;                        // where that is on the root, decorations included
        std::vector<uint32_t> icon;        // _NET_WM_ICON, kept until the frame exists
        Rect asked;                        // the X window's rectangle last asked of the server
        std::vector<Size> earlierSizes;    // sizes asked before that one, newest last (a few)
        int askedAgain = 0;                // times `asked` was asked again after a stale answer
        bool answered = false;             // the X window had the size last asked, since it was asked
        std::optional<Size> imposed;       // a size of the manager's own choosing it keeps the X window at
    };

    // A frame's decorations, how they were learned, and what measuring them needs.
    struct Decorations {
        Extents extents;                  // what the X window is sized by
        DecorationWay way = DecorationWay::NoManager;
        int ownBorder = 0;                // the X border the manager gave the window
        bool toldEmpty = false;           // the manager told empty decorations so far
        xcb_window_t managerFrame = XCB_WINDOW_NONE;  // the frame the samples are of
        int remeasuredChanges = 0;        // changes measured as the window's geometry changed, in that frame
        std::optional<FrameSample> sample;        // the frame last measured
        std::optional<FrameSample> sampleBefore;  // the frame measured before the window's size last changed
    };

    X11Driver(ConnectionPtr connection, xcb_screen_t* screen, std::string displayName, const xcb_visualtype_t* visual,
              uint8_t depth);

    bool usable();  // false once the connection is gone, after saying so once on stderr
    bool managerRunning();  // an EWMH manager
    bool anyManagerRunning();  // any window manager, EWMH or not
    void deliver(const xcb_generic_event_t& event, EventSink& sink);
    bool deliverAll(EventSink& sink);
    // Waits up to `timeoutMs` for an event `wanted` accepts; other events are kept for later.
    EventPtr waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs);
    void resize(NativeWindow& window, int width, int height);
    void forget(HWND hwnd);
    NativeWindow* find(HWND hwnd);
    NativeWindow* findFrame(HWND hwnd);  // nullptr unless hwnd is one of our frames
    uint32_t pixelOf(uint32_t rgb) const;

    // Sends the request that makes the X window of `hwnd` (its parent must exist).
    bool createNative(HWND hwnd, NativeWindow& window);
    // Makes a frame's X window where the program placed it, asks the manager for its
    // decorations, and then makes every window inside it that waited for it.
    bool realise(HWND frame);
    // Learns the decorations as they stand once the manager has mapped the frame, within a
    // bound: some managers tell them only then, some change what they told before.
    void awaitDecorations(HWND frame);
    // Decorations from the frame a manager that tells none reparented the window into (or from
    // the window's own border when it stands on the root), and the way they were learned.
    std::optional<std::pair<Extents, DecorationWay>> decorationsFromParent(HWND frame);
    // _NET_FRAME_EXTENTS with the window's own border, and the way it was learned, or nullopt
    // when the manager set none.
    std::optional<std::pair<Extents, DecorationWay>> toldDecorations(HWND frame, bool beforeMapping);
    // Records new decorations; keeps the outer frame where the program placed it. True when they changed.
    bool setDecorations(HWND frame, const Extents& extents, DecorationWay way);
    // Waits up to `timeoutMs` for the manager to answer the X window's last asked size.
    bool waitForSize(HWND frame, int timeoutMs);
    void onConfigured(const xcb_configure_notify_event_t& event, EventSink& sink);
    // Sizes and moves the X window so that, with its decorations, it covers the frame's outer rectangle.
    void placeFrame(HWND frame, NativeWindow& window);
    // Waits up to `timeoutMs` for the manager to set the frame's _NET_FRAME_EXTENTS; false if it did not.
    bool waitForExtents(HWND frame, int timeoutMs);
    void onPropertyChanged(const xcb_property_notify_event_t& event, EventSink& sink);
    void onReparented(const xcb_reparent_notify_event_t& event, EventSink& sink);
    // A frame gained or lost the keyboard focus: told to a screen reader.
    void onFocusChanged(const xcb_focus_in_event_t& event, bool in);

    // AccessibleSource: the windows as a screen reader asks about them (x11_accessibility.cpp).
    std::vector<HWND> accessibleFrames() override;
    std::vector<HWND> accessibleControls(HWND frame) override;
    std::optional<a11y::AccessibleWindow> describe(HWND hwnd) override;
    std::optional<Rect> screenRect(HWND hwnd) override;
    HWND focusedControl(HWND frame) override;
    bool frameActive(HWND frame) override;

    // The desktop as the program's windows are placed on it (x11_monitors.cpp): the scale and
    // the monitors, read while connecting in the requests that travel with the manager's look.
    void readDesktop();
    // Where a frame placed from the screen origin stands on the root.
    Rect onRoot(const Rect& placed) const { return {placed.x + origin_.x, placed.y + origin_.y, placed.cx, placed.cy}; }
    // RandR told that the screen or its monitors changed.
    bool isMonitorChange(const xcb_generic_event_t& event) const;
    // Reads the monitors again and moves every frame that is left on none by the same rule.
    void onMonitorsChanged();

    // Declared first: destroyed last, after everything that still talks to the server.
    ConnectionPtr connection_;
    xcb_screen_t* screen_;
    std::string displayName_;
    const xcb_visualtype_t* visual_;  // a TrueColor visual: the root's, or one with its own colormap
    uint8_t depth_;
    xcb_colormap_t colormap_ = XCB_COLORMAP_NONE;  // only when the visual is not the root's
    Atoms atoms_;
    ManagerWatch manager_;
    SwitchEntryCache switchEntries_;  // other programs' windows, as the last looks read them
    EventInbox inbox_{switchEntries_, atoms_};  // every event comes in here, noted in switchEntries_
    std::unique_ptr<Keyboard> keyboard_;  // loaded on the first key: most runs never see one
    bool keyboardTried_ = false;
    DevicePtr cairoDevice_;  // finished after the surfaces below, before the connection
    std::unique_ptr<MessageCatalog> catalog_;  // opened on the first label
    PangoContextPtr labelText_;  // the labels' font and rendering options, made on the first paint
    std::unordered_map<HWND, NativeWindow> windows_;
    uint64_t nextOrder_ = 0;
    std::unordered_map<HWND, Decorations> decorations_;  // the one record of every frame's decorations
    int scale_ = 1;                              // pixels per unit of the program
    std::vector<Monitor> monitors_;              // RandR 1.5 monitors; none without RandR 1.5
    std::optional<Rect> workArea_;               // the manager's _NET_WORKAREA, where it publishes one
    Point origin_;                               // where the platform's screen begins on the root
    std::optional<uint8_t> randrEvents_;         // RandR's first event code, when it is there
    xcb_atom_t workAreaAtom_ = XCB_ATOM_NONE;
    xcb_atom_t currentDesktopAtom_ = XCB_ATOM_NONE;
    bool lossReported_ = false;
    std::unique_ptr<a11y::Bridge> accessibility_;  // started once the driver is whole
};

}  // namespace pm::x11
