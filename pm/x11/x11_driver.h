// x11_driver.h - the window layer's display on an X server, through XCB.
#pragma once

#include "pm/driver.h"
#include "pm/x11/a11y/accessible_source.h"
#include "pm/x11/atoms.h"
#include "pm/x11/cairo_ptr.h"
#include "pm/x11/desktop_scale.h"
#include "pm/x11/event_inbox.h"
#include "pm/x11/frame_record.h"
#include "pm/x11/keyboard.h"
#include "pm/x11/label_text.h"
#include "pm/x11/message_catalog.h"
#include "pm/x11/monitors.h"
#include "pm/x11/palette.h"
#include "pm/x11/single_instance.h"
#include "pm/x11/switch_list.h"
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
    int pixelsPerUnit() override { return density_.windowScale; }
    std::optional<Size> controlNeeds(const Look& look) override;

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
    void focusMoved(HWND frame, HWND control) override;

    bool postToForeign(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) override;
    std::optional<std::vector<SwitchEntry>> switchList() override;

    bool release() override;
    bool anotherCopyRuns() override { return oneCopy_.anotherCopyRuns(); }

    // The connection, for tests that look at what the driver did from the server's side.
    xcb_connection_t* connection() const { return connection_.get(); }
    // The program's windows as desktop accessibility sees them; nullptr without a session bus.
    a11y::Bridge* accessibility() const { return accessibility_.get(); }

private:
    // Chooses the palette again from what the desktop said last (its theme's name, the portal's
    // colour scheme) and, when the row changed, applies it to every window at once: their X
    // backgrounds, and a repaint of each (x11_look.cpp). Whatever learns a new theme name or
    // scheme sets it below and calls this.
    void desktopLookChanged();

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
        SurfacePtr surface;        // created on first paint (where windows are not drawn as images)
        SurfacePtr heldImage;      // its look, drawn while its frame's map is held: sent with the map
        std::optional<FrameRecord> record;  // a frame's, made with it; none for the windows inside
    };

    X11Driver(ConnectionPtr connection, xcb_screen_t* screen, std::string displayName, const xcb_visualtype_t* visual,
              uint8_t depth);

    bool usable();  // false once the connection is gone, after saying so once on stderr
    // Sends what was asked, unless a frame is being made whose map may be held: then it all
    // goes with the map, in one burst, so that no answer to a part of it comes back first.
    void flush();
    bool managerRunning();  // an EWMH manager
    bool anyManagerRunning();  // any window manager, EWMH or not
    void deliver(const xcb_generic_event_t& event, EventSink& sink);
    bool deliverAll(EventSink& sink);
    // Waits up to `timeoutMs` for an event `wanted` accepts; other events are kept for later.
    EventPtr waitFor(const std::function<bool(const xcb_generic_event_t&)>& wanted, int timeoutMs);
    void resize(NativeWindow& window, int width, int height);
    void forget(HWND hwnd);
    NativeWindow* find(HWND hwnd);
    NativeWindow* findFrame(HWND hwnd);  // nullptr unless hwnd is one of our frames (then it has its record)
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
    // The same from a _NET_FRAME_EXTENTS already read (nullopt: not set).
    std::optional<std::pair<Extents, DecorationWay>> decorationsTold(HWND frame, bool beforeMapping,
                                                                     std::optional<Extents> told);
    // Records new decorations; keeps the outer frame where the program placed it. True when they changed.
    bool setDecorations(HWND frame, const Extents& extents, DecorationWay way);
    // Waits up to `timeoutMs` for the manager to answer the X window's last asked size.
    bool waitForSize(HWND frame, int timeoutMs);
    void onConfigured(const xcb_configure_notify_event_t& event, EventSink& sink);
    // Sizes and moves the X window so that, with its decorations, it covers the frame's outer rectangle.
    void placeFrame(HWND frame, NativeWindow& window);
    // The manager left the X window at `shown`, a size asked earlier: the last one is asked again.
    void askAgain(HWND frame, NativeWindow& window, Size shown);
    // Waits up to `timeoutMs` for the manager to set the frame's _NET_FRAME_EXTENTS; false if it did not.
    bool waitForExtents(HWND frame, int timeoutMs);
    void onPropertyChanged(const xcb_property_notify_event_t& event, EventSink& sink);
    void onReparented(const xcb_reparent_notify_event_t& event, EventSink& sink);
    // Sends back every round trip asked of the program (_PM_SYNC) since it last waited.
    void answerSyncs();
    // Maps the frames shown since the program last waited (x11_map.cpp): by then the windows
    // inside them are made, placed and painted, so that each appears whole at once.
    void mapHeldFrames(EventSink& sink);
    // Whether a frame shown now can wait for its map: its decorations are settled before it is
    // mapped (no manager, or one that told them), so the client area the program reads next
    // is the one it keeps.
    bool canHoldMap(const NativeWindow& frame) const;
    // Maps a frame shown, learns its decorations as they stand once mapped, and makes it
    // active when that was asked.
    void mapFrame(HWND frame);
    // Asks for the frame to become active, through the manager where one speaks EWMH: as
    // confirmed when the frame was made, a moment ago, or looked at again.
    void activateNow(HWND frame, bool managerJustConfirmed);
    // A frame gained or lost the keyboard focus: its focused control is drawn again (the focus
    // ring shows only in the active frame), and a screen reader is told.
    void onFocusChanged(const xcb_focus_in_event_t& event, bool in, EventSink& sink);
    // What the session bus told of the desktop's look (the portal's colour scheme), applied.
    void takeDesktopLook();
    // The look a window is drawn with: the core's, without the focus ring outside the active frame.
    Look shownLook(const NativeWindow& window, const Look& look);

    // AccessibleSource: the windows as a screen reader asks about them (x11_accessibility.cpp).
    std::vector<HWND> accessibleFrames() override;
    std::vector<HWND> accessibleControls(HWND frame) override;
    std::optional<a11y::AccessibleWindow> describe(HWND hwnd) override;
    std::optional<Rect> screenRect(HWND hwnd) override;
    HWND focusedControl(HWND frame) override;
    bool frameActive(HWND frame) override;

    // Start-up's reads, while connecting (x11_startup.cpp): the atoms, then the scale and the
    // monitors in the requests that travel with the first look at the manager. The first batch
    // is sent before the one-copy claim, whose first requests travel with it.
    struct StartUpRequests {
        xcb_get_window_attributes_cookie_t root;
        xcb_intern_atom_cookie_t settingsSelection, settings, workArea, currentDesktop;
        AtomRequests atoms;
    };
    StartUpRequests askAtStartUp();
    void readAtStartUp(const StartUpRequests& asked);
    // Where a frame placed from the screen origin stands on the root.
    Rect onRoot(const Rect& placed) const { return {placed.x + origin_.x, placed.y + origin_.y, placed.cx, placed.cy}; }
    // The desktop's settings as toolkits follow them (x11_desktop_settings.cpp): the root's
    // resources and the settings manager are watched from start-up on; an event that says they
    // changed marks them, and once the events at hand are delivered they are read again, once
    // however many came, and what changed is applied.
    void watchDesktopSettings();
    bool isDesktopSettingsChange(const xcb_generic_event_t& event) const;
    void followDesktopSettings(EventSink& sink);
    // Takes what was read as the desktop's look: its density, its font and text rendering.
    // True when anything the windows show changed. The one place a look read from the desktop
    // is applied, at start-up and after.
    bool applyDesktopSettings(const DesktopScaleReader& read, const DesktopDensity& density);
    // RandR told that the screen or its monitors changed (x11_monitors.cpp).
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
    SwitchList switchList_;  // the manager, other programs' windows, and the inbox that tells it every event
    ManagerWatch& manager_ = switchList_.manager();
    EventInbox& inbox_ = switchList_.inbox();  // every event comes in here, told to switchList_
    std::unique_ptr<Keyboard> keyboard_;  // loaded on the first key: most runs never see one
    bool keyboardTried_ = false;
    DevicePtr cairoDevice_;  // finished after the surfaces below, before the connection
    std::optional<uint8_t> imageDepth_;  // windows drawn as images set as their background (window_image.h)
    bool quiet_ = false;  // flush() holds the requests: a frame is being made and its map may be held
    std::unique_ptr<MessageCatalog> catalog_;  // opened on the first label
    DesktopText desktopText_;    // the desktop's font and text rendering, read with the density
    PangoContextPtr labelText_;  // the labels' font and rendering options, made on the first paint
    // The palette's inputs and the row they chose: the theme's name from the desktop's settings
    // (read while connecting and again at each change), the portal's colour scheme once it
    // answers (nullopt until then).
    std::string themeName_;
    std::optional<uint32_t> colourScheme_;
    PaletteKind palette_ = PaletteKind::Light;
    std::unordered_map<HWND, NativeWindow> windows_;
    uint64_t nextOrder_ = 0;
    DesktopDensity density_;                     // pixels per unit of the program, and the text's resolution
    xcb_atom_t settingsSelection_ = XCB_ATOM_NONE;  // _XSETTINGS_S<screen>
    xcb_atom_t settingsProperty_ = XCB_ATOM_NONE;   // _XSETTINGS_SETTINGS
    xcb_window_t settingsOwner_ = XCB_WINDOW_NONE;  // the settings manager's window, watched
    bool settingsChanged_ = false;               // told since they were last read
    std::vector<Monitor> monitors_;              // RandR 1.5 monitors; none without RandR 1.5
    std::optional<Rect> workArea_;               // the manager's _NET_WORKAREA, where it publishes one
    Point origin_;                               // where the platform's screen begins on the root
    std::optional<uint8_t> randrEvents_;         // RandR's first event code, when it is there
    // What start-up learned of the manager beside the check window (manager_), so that making
    // and showing a frame reads none of it again.
    struct ManagerAtStartUp {
        bool anyManager = false;        // some client redirects the root's children, EWMH or not
        bool asksFrameExtents = false;  // an EWMH manager that lists _NET_REQUEST_FRAME_EXTENTS
    } desktop_;
    xcb_atom_t workAreaAtom_ = XCB_ATOM_NONE;
    xcb_atom_t currentDesktopAtom_ = XCB_ATOM_NONE;
    bool lossReported_ = false;
    std::vector<xcb_client_message_event_t> syncAnswers_;  // round trips asked, answered when the program waits
    SingleInstance oneCopy_;  // the program's claim on the display, where it runs once per display
    std::unique_ptr<a11y::Bridge> accessibility_;  // started once the driver is whole
};

}  // namespace pm::x11
