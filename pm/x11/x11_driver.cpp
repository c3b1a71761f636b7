// x11_driver.cpp - native windows of the layer: creation, placement, state and painting.
#include "pm/x11/x11_driver.h"

#include "pm/x11/diagnostics.h"
#include "pm/x11/frame_properties.h"
#include "pm/x11/label_font.h"
#include "pm/x11/painter.h"
#include "pm/x11/posted_message.h"
#include "pm/x11/process_teardown.h"
#include "pm/x11/switch_list.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>

namespace pm::x11 {
namespace {

// Waiting this long for a manager to tell a frame's decorations is plenty for a live manager
// and short enough that a hung one does not hold up the program's window.
constexpr int kFrameExtentsWaitMs = 250;
constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE value asked for with WM_CHANGE_STATE

const xcb_visualtype_t* rootVisual(const xcb_screen_t* screen) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual) return visual.data;
        }
    }
    return nullptr;
}

uint32_t eventMaskFor(WidgetKind kind) {
    const uint32_t pointer =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_1_MOTION;
    if (kind == WidgetKind::Frame)
        return pointer | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
               XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Keys go to the frame: children let them propagate up to it.
    return pointer | XCB_EVENT_MASK_EXPOSURE;
}

uint16_t dimension(int value) { return static_cast<uint16_t>(std::clamp(value, 1, 32767)); }
int16_t coordinate(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

Rect innerOf(const Rect& outer, const Extents& e) {
    return {outer.x, outer.y, std::max(1, outer.cx - e.left - e.right), std::max(1, outer.cy - e.top - e.bottom)};
}

}  // namespace

std::unique_ptr<X11Driver> X11Driver::open(const char* displayName) {
    const char* named = displayName ? displayName : std::getenv("DISPLAY");
    int screenNumber = 0;
    ConnectionPtr connection{xcb_connect(displayName, &screenNumber)};
    if (xcb_connection_has_error(connection.get())) {
        if (named && *named)
            std::fprintf(stderr, "%s: cannot open display \"%s\"\n", program_invocation_short_name, named);
        else
            std::fprintf(stderr, "%s: cannot open display: DISPLAY is not set\n", program_invocation_short_name);
        return nullptr;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && roots.rem; ++i) xcb_screen_next(&roots);
    if (!roots.rem) {
        std::fprintf(stderr, "%s: display \"%s\" has no screen %d\n", program_invocation_short_name, named ? named : "",
                     screenNumber);
        return nullptr;
    }
    return std::unique_ptr<X11Driver>{new X11Driver(std::move(connection), roots.data, named ? named : "")};
}

X11Driver::X11Driver(ConnectionPtr connection, xcb_screen_t* screen, std::string displayName)
    : connection_(std::move(connection)), screen_(screen), displayName_(std::move(displayName)) {
    displayOpened();
    atoms_ = internAtoms(connection_.get());
    // The first look at a manager costs one more round trip (its check window is confirmed):
    // taken here, while connecting, so that every switch-list query takes two at most.
    manager_.running(connection_.get(), atoms_, screen_->root);
}

X11Driver::NativeWindow* X11Driver::find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

X11Driver::NativeWindow* X11Driver::findFrame(HWND hwnd) {
    NativeWindow* w = find(hwnd);
    return w && w->kind == WidgetKind::Frame ? w : nullptr;
}

bool X11Driver::managerRunning() { return manager_.running(connection_.get(), atoms_, screen_->root); }

Size X11Driver::screenSize() { return {screen_->width_in_pixels, screen_->height_in_pixels}; }

HWND X11Driver::createWindow(const WindowSpec& spec) {
    if (!usable()) return NULLHANDLE;
    xcb_connection_t* c = connection_.get();
    const bool isFrame = spec.kind == WidgetKind::Frame;
    const NativeWindow* parent = isFrame ? nullptr : find(spec.parent);
    if (!isFrame && !parent) return NULLHANDLE;

    const Rect rect = isFrame ? innerOf(spec.rect, {}) : spec.rect;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t background = spec.kind == WidgetKind::PushButton ? kButtonFaceColour : kWindowColour;
    const uint32_t values[] = {background, eventMaskFor(spec.kind)};
    const auto cookie = xcb_create_window_checked(
        c, XCB_COPY_FROM_PARENT, window, isFrame ? screen_->root : spec.parent, coordinate(rect.x),
        coordinate(rect.y), dimension(rect.cx), dimension(rect.cy), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (ErrorPtr error{xcb_request_check(c, cookie)}) return NULLHANDLE;

    NativeWindow& native = windows_[window];
    native.kind = spec.kind;
    native.parent = isFrame ? NULLHANDLE : spec.parent;
    native.frame = isFrame ? window : parent->frame;
    native.width = dimension(rect.cx);
    native.height = dimension(rect.cy);
    if (isFrame) {
        setFrameProperties(c, atoms_, window, spec);
        setFixedGeometryHints(c, window, rect);
    }
    if (spec.visible) xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

void X11Driver::forget(HWND hwnd) {
    std::vector<HWND> children;
    for (const auto& [id, w] : windows_) {
        if (w.parent == hwnd) children.push_back(id);
    }
    for (HWND child : children) forget(child);
    windows_.erase(hwnd);
    extents_.erase(hwnd);
}

void X11Driver::destroyWindow(HWND hwnd) {
    if (!find(hwnd)) return;
    forget(hwnd);  // the server destroys the X children with it
    if (!usable()) return;
    xcb_destroy_window(connection_.get(), hwnd);
    xcb_flush(connection_.get());
}

Extents X11Driver::frameExtents(HWND frame) {
    if (auto it = extents_.find(frame); it != extents_.end()) return it->second;
    if (!findFrame(frame) || !usable()) return {};
    xcb_connection_t* c = connection_.get();
    Extents extents;
    if (managerRunning()) {
        auto known = readFrameExtents(c, atoms_, frame);
        if (!known) {
            requestFrameExtents(c, atoms_, screen_->root, frame);
            waitFor(
                [&](const xcb_generic_event_t& e) {
                    if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
                    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                    return p.window == frame && p.atom == atoms_._NET_FRAME_EXTENTS;
                },
                kFrameExtentsWaitMs);
            known = readFrameExtents(c, atoms_, frame);
        }
        extents = known.value_or(Extents{});
    }
    // Without a manager, or with one that does not answer, the frame has no decorations until
    // a manager sets _NET_FRAME_EXTENTS; that change is reported as extentsChanged.
    extents_[frame] = extents;
    return extents;
}

void X11Driver::resize(NativeWindow& window, int width, int height) {
    window.width = dimension(width);
    window.height = dimension(height);
    if (window.surface) cairo_xcb_surface_set_size(window.surface.get(), window.width, window.height);
}

void X11Driver::setGeometry(HWND hwnd, const Rect& rect) {
    NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    xcb_connection_t* c = connection_.get();
    // A frame is placed by its outer top-left corner: with north-west gravity the manager
    // puts its decorations' corner where the X window is asked to go.
    const Rect native = w->kind == WidgetKind::Frame ? innerOf(rect, frameExtents(hwnd)) : rect;
    if (w->kind == WidgetKind::Frame) setFixedGeometryHints(c, hwnd, native);
    resize(*w, native.cx, native.cy);
    const uint32_t values[] = {static_cast<uint32_t>(coordinate(native.x)), static_cast<uint32_t>(coordinate(native.y)),
                               dimension(native.cx), dimension(native.cy)};
    xcb_configure_window(c, hwnd,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void X11Driver::show(HWND hwnd, bool visible) {
    const NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    xcb_connection_t* c = connection_.get();
    if (visible) {
        xcb_map_window(c, hwnd);
    } else {
        xcb_unmap_window(c, hwnd);
        if (w->kind == WidgetKind::Frame) {
            // ICCCM: a client withdraws a top-level window with a synthetic UnmapNotify to the root.
            xcb_unmap_notify_event_t event{};
            event.response_type = XCB_UNMAP_NOTIFY;
            event.event = screen_->root;
            event.window = hwnd;
            xcb_send_event(c, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&event));
        }
    }
    xcb_flush(c);
}

void X11Driver::activate(HWND frame) {
    if (!findFrame(frame) || !usable()) return;
    xcb_connection_t* c = connection_.get();
    if (managerRunning()) {
        constexpr uint32_t kSourceApplication = 1;
        sendToManager(c, screen_->root, frame, atoms_._NET_ACTIVE_WINDOW, {kSourceApplication, XCB_CURRENT_TIME, 0});
    } else {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_STACK_MODE, above);
        // Fails harmlessly (an error event) if the frame is not viewable.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

void X11Driver::minimize(HWND frame) {
    if (!findFrame(frame) || !usable()) return;
    xcb_connection_t* c = connection_.get();
    if (managerRunning())
        sendToManager(c, screen_->root, frame, atoms_.WM_CHANGE_STATE, {kIconicState});
    else
        xcb_unmap_window(c, frame);  // nothing could show an icon for it
    xcb_flush(c);
}

void X11Driver::setText(HWND hwnd, std::string_view text) {
    const NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    if (w->kind == WidgetKind::Frame)
        setTitle(connection_.get(), atoms_, hwnd, text);
    else
        xcb_clear_area(connection_.get(), 1, hwnd, 0, 0, 0, 0);  // an Expose: the core paints the new label
    xcb_flush(connection_.get());
}

void X11Driver::setEnabled(HWND hwnd, bool) {
    const NativeWindow* w = find(hwnd);
    if (!w || w->kind == WidgetKind::Frame || !usable()) return;
    xcb_clear_area(connection_.get(), 1, hwnd, 0, 0, 0, 0);
    xcb_flush(connection_.get());
}

void X11Driver::setIcon(HWND frame, std::span<const IconImage> images) {
    if (!findFrame(frame) || !usable()) return;
    // _NET_WM_ICON: width, height and the ARGB pixels of each image, one after the other.
    std::vector<uint32_t> data;
    for (const IconImage& image : images) {
        if (image.width <= 0 || image.height <= 0 ||
            image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            continue;
        data.push_back(static_cast<uint32_t>(image.width));
        data.push_back(static_cast<uint32_t>(image.height));
        data.insert(data.end(), image.argb.begin(), image.argb.end());
    }
    xcb_connection_t* c = connection_.get();
    if (data.empty())
        xcb_delete_property(c, frame, atoms_._NET_WM_ICON);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, frame, atoms_._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                            static_cast<uint32_t>(data.size()), data.data());
    xcb_flush(c);
}

void X11Driver::paint(HWND hwnd, const Look& look) {
    NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    if (!w->surface) {
        const xcb_visualtype_t* visual = rootVisual(screen_);
        if (!visual) return;
        w->surface.reset(cairo_xcb_surface_create(connection_.get(), hwnd, const_cast<xcb_visualtype_t*>(visual),
                                                  w->width, w->height));
        if (!cairoDevice_) {
            if (cairo_device_t* device = cairo_surface_get_device(w->surface.get()))
                cairoDevice_.reset(cairo_device_reference(device));
        }
    }
    if (!labelFontTried_) {
        labelFont_ = openLabelFont();
        labelFontTried_ = true;
    }
    // Drawn off screen first, then copied in one go: no flicker of half-drawn controls.
    ContextPtr cr{cairo_create(w->surface.get())};
    cairo_push_group(cr.get());
    paintLook(cr.get(), look, w->width, w->height, labelFont_.get());
    cairo_pop_group_to_source(cr.get());
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(w->surface.get());
    xcb_flush(connection_.get());
}

bool X11Driver::postToForeign(HWND hwnd, ULONG msg, ULONG mp1, ULONG mp2) {
    const char* failure = "the connection to the display is lost";  // why it was not delivered
    if (usable()) {
        const xcb_client_message_event_t event = encodePostedMessage({hwnd, msg, mp1, mp2}, atoms_._PM_POSTMSG);
        xcb_connection_t* c = connection_.get();
        const auto cookie =
            xcb_send_event_checked(c, 0, hwnd, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        if (ErrorPtr error{xcb_request_check(c, cookie)})
            failure = xErrorName(error->error_code);
        else if (usable())
            failure = nullptr;
    }
    debugLine("posted to window 0x%08x: message 0x%04x, mp1 0x%08x, mp2 0x%08x: %s%s", hwnd, msg, mp1, mp2,
              failure ? "not delivered: " : "delivered", failure ? failure : "");
    return !failure;
}

std::optional<std::vector<SwitchEntry>> X11Driver::switchList() {
    if (!usable()) return std::nullopt;
    auto list = querySwitchList(connection_.get(), atoms_, screen_->root, manager_);
    if (!usable()) return std::nullopt;
    return list;
}

bool X11Driver::release() {
    if (!connection_) return false;
    const bool clean = usable();
    windows_.clear();
    cairoDevice_.reset();
    labelFont_.reset();
    held_.clear();
    connection_.reset();
    displayReleased();
    return clean;
}

}  // namespace pm::x11
