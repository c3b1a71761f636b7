// x11_driver.cpp - native windows of the layer: creation, placement, state and painting.
#include "pm/x11/x11_driver.h"

#include "pm/resources.h"
#include "pm/x11/a11y/bridge.h"
#include "pm/x11/diagnostics.h"
#include "pm/x11/frame_properties.h"
#include "pm/x11/label_text.h"
#include "pm/x11/painter.h"
#include "pm/x11/posted_message.h"
#include "pm/x11/process_teardown.h"
#include "pm/x11/switch_list.h"
#include "pm/x11/window_image.h"
#include "pm/x11/x_geometry.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <utility>

namespace pm::x11 {
namespace {

constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE value asked for with WM_CHANGE_STATE

// The visual windows are drawn in: the root's when it is TrueColor, else the deepest TrueColor
// visual the screen offers (an 8-bit PseudoColor screen offers one), given its own colormap.
// Painting through a colour-mapped visual would need cells allocated for every colour.
std::pair<const xcb_visualtype_t*, uint8_t> trueColourVisual(const xcb_screen_t* screen) {
    std::pair<const xcb_visualtype_t*, uint8_t> best{nullptr, 0};
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            if (visual.data->visual_id == screen->root_visual) return {visual.data, depth.data->depth};
            if (depth.data->depth > best.second) best = {visual.data, depth.data->depth};
        }
    }
    return best;
}

// The value of `mask`'s bits for a colour channel of 8 bits.
uint32_t scaleToMask(uint32_t channel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return ((channel * max + 127) / 255) << shift;
}

constexpr uint32_t eventMaskFor(WidgetKind kind) {
    const uint32_t pointer =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_1_MOTION;
    if (kind == WidgetKind::Frame)
        return pointer | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    // Keys go to the frame: children let them propagate up to it.
    return pointer | XCB_EVENT_MASK_EXPOSURE;
}
// The switch list keeps what it read of a frame of the layer's own on the strength of these.
static_assert((eventMaskFor(WidgetKind::Frame) & SwitchEntryCache::kWatchMask) == SwitchEntryCache::kWatchMask);


}  // namespace

std::unique_ptr<X11Driver> X11Driver::open(const char* displayName) {
    // A write to a connection the server has closed raises SIGPIPE, whose default ends the
    // process at once: the loss would go untold and the teardown would not run. Ignored, the
    // write fails instead, and the connection's error says the display is gone. A program that
    // chose its own handling keeps it.
    struct sigaction pipe {};
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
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
    const auto [visual, depth] = trueColourVisual(roots.data);
    if (!visual) {
        std::fprintf(stderr, "%s: display \"%s\" offers no TrueColor visual to draw in\n",
                     program_invocation_short_name, named ? named : "");
        return nullptr;
    }
    return std::unique_ptr<X11Driver>{
        new X11Driver(std::move(connection), roots.data, named ? named : "", visual, depth)};
}

X11Driver::X11Driver(ConnectionPtr connection, xcb_screen_t* screen, std::string displayName,
                     const xcb_visualtype_t* visual, uint8_t depth)
    : connection_(std::move(connection)), screen_(screen), displayName_(std::move(displayName)), visual_(visual),
      depth_(depth), switchList_(xcb_get_setup(connection_.get()), atoms_) {
    imageDepth_ = directImageDepth(xcb_get_setup(connection_.get()), *visual_, depth_);
    if (visual_->visual_id != screen_->root_visual) {
        colormap_ = xcb_generate_id(connection_.get());
        xcb_create_colormap(connection_.get(), XCB_COLORMAP_ALLOC_NONE, colormap_, screen_->root, visual_->visual_id);
    }
    const StartUpRequests asked = askAtStartUp();  // answered with the claim's first requests
    if (moduleInfo().onePerDisplay && moduleInfo().name)  // before any event is selected: it reads them
        oneCopy_ = SingleInstance::ask(connection_.get(), *screen_, moduleInfo().name, displayName_);
    displayOpened();
    readAtStartUp(asked);  // the atoms, the claim, the manager, the scale and the monitors
    inbox_.open(connection_.get());
    if (oneCopy_.anotherCopyRuns())
        oneCopy_.bringForward(connection_.get(), *screen_, atoms_, managerRunning());
    else
        accessibility_ = a11y::Bridge::start(*this);
}

X11Driver::~X11Driver() { release(); }

void X11Driver::flush() {
    if (!quiet_) xcb_flush(connection_.get());
}

X11Driver::NativeWindow* X11Driver::find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

X11Driver::NativeWindow* X11Driver::findFrame(HWND hwnd) {
    NativeWindow* w = find(hwnd);
    return w && w->record ? w : nullptr;
}

bool X11Driver::managerRunning() { return manager_.running(connection_.get(), atoms_, screen_->root); }

bool X11Driver::anyManagerRunning() {
    xcb_connection_t* c = connection_.get();
    return managerRedirects(reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, screen_->root),
                                                                     xcb_get_window_attributes_reply)
                                .get());
}

uint32_t X11Driver::pixelOf(uint32_t rgb) const {
    return scaleToMask((rgb >> 16) & 0xFF, visual_->red_mask) | scaleToMask((rgb >> 8) & 0xFF, visual_->green_mask) |
           scaleToMask(rgb & 0xFF, visual_->blue_mask);
}

Size X11Driver::screenSize() { return {screen_->width_in_pixels, screen_->height_in_pixels}; }

HWND X11Driver::createWindow(const WindowSpec& spec) {
    if (!usable()) return NULLHANDLE;
    const bool isFrame = spec.kind == WidgetKind::Frame;
    const NativeWindow* parent = isFrame ? nullptr : find(spec.parent);
    if (!isFrame && !parent) return NULLHANDLE;

    // The id is ours before the window exists: a frame is made on the server only once the
    // program has placed it, since some managers (weston's) keep a window where it was made.
    const HWND hwnd = xcb_generate_id(connection_.get());
    // The font configuration loads in a thread of the text library's own from the first
    // window on, while the program and the manager exchange what a frame needs; the first
    // label's paint waits for what is left of it.
    if (!labelText_) labelText_ = makeLabelContext(desktopText_);
    NativeWindow& native = windows_[hwnd];
    native.kind = spec.kind;
    native.parent = isFrame ? NULLHANDLE : spec.parent;
    native.frame = isFrame ? hwnd : parent->frame;
    native.order = nextOrder_++;
    native.spec = spec;
    native.width = dimension(spec.rect.cx);
    native.height = dimension(spec.rect.cy);
    if (isFrame) {
        FrameRecord& record = native.record.emplace();
        record.placed = spec.rect;
        record.outer = onRoot(spec.rect);
    }

    bool made = true;
    if (isFrame && spec.visible) {
        show(hwnd, true);
        made = find(hwnd)->created;
    } else if (!isFrame && find(native.frame)->created) {
        made = createNative(hwnd, native);
    }
    if (!made) {
        forget(hwnd);
        return NULLHANDLE;
    }
    if (accessibility_) accessibility_->windowAdded(hwnd);
    return hwnd;
}

bool X11Driver::createNative(HWND hwnd, NativeWindow& native) {
    xcb_connection_t* c = connection_.get();
    const bool isFrame = native.kind == WidgetKind::Frame;
    const Rect rect = isFrame ? innerOf(native.record->outer, frameExtents(hwnd)) : native.spec.rect;
    // The palette's colour from the start: the server clears the window to it before the first
    // paint, so a dark desktop never sees a white flash.
    const Palette& palette = paletteOf(palette_);
    const uint32_t background = pixelOf(native.kind == WidgetKind::PushButton ? palette.buttonFace : palette.window);
    // A frame in a visual of its own needs its own colormap and a border pixel; the windows
    // inside take the frame's.
    uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    std::vector<uint32_t> values{background};
    const bool ownVisual = isFrame && colormap_ != XCB_COLORMAP_NONE;
    if (ownVisual) {
        mask |= XCB_CW_BORDER_PIXEL;
        values.push_back(0);
    }
    // A frame's own properties, set below, would each come back as an event, for nothing:
    // their changes are watched from once they are set.
    const uint32_t events = eventMaskFor(native.kind);
    values.push_back(isFrame ? events & ~uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE} : events);
    if (ownVisual) {
        mask |= XCB_CW_COLORMAP;
        values.push_back(colormap_);
    }
    // Unchecked: the ids are ours and the parent exists, so the server has no reason to refuse,
    // and a refusal (a parent destroyed meanwhile) comes among the events; no round trip here.
    xcb_create_window(
        c, ownVisual ? depth_ : XCB_COPY_FROM_PARENT, hwnd, isFrame ? screen_->root : native.parent,
        coordinate(rect.x), coordinate(rect.y), dimension(rect.cx), dimension(rect.cy), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, ownVisual ? visual_->visual_id : XCB_COPY_FROM_PARENT, mask, values.data());
    native.created = true;
    if (isFrame) native.record->asked = rect;
    native.width = dimension(rect.cx);
    native.height = dimension(rect.cy);
    if (isFrame) {
        switchList_.watchOwn(hwnd);  // made with the events that tell the switch list of its changes
        setFrameProperties(c, atoms_, hwnd, native.spec);
        setFixedGeometryHints(c, hwnd, rect);
        std::vector<uint32_t>& icon = native.record->icon;
        if (!icon.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, hwnd, atoms_._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                                static_cast<uint32_t>(icon.size()), icon.data());
        icon.clear();
        xcb_change_window_attributes(c, hwnd, XCB_CW_EVENT_MASK, &events);
    }
    // A frame is mapped by show(), once the manager had a chance to tell its decorations.
    if (native.spec.visible && !isFrame) xcb_map_window(c, hwnd);
    flush();
    return true;
}

void X11Driver::forget(HWND hwnd) {
    std::vector<HWND> children;
    for (const auto& [id, w] : windows_) {
        if (w.parent == hwnd) children.push_back(id);
    }
    for (HWND child : children) forget(child);
    windows_.erase(hwnd);
}

void X11Driver::destroyWindow(HWND hwnd) {
    const NativeWindow* w = find(hwnd);
    if (!w) return;
    const bool created = w->created;
    const HWND frame = w->frame;
    forget(hwnd);  // the server destroys the X children with it
    if (accessibility_) accessibility_->windowRemoved(hwnd, frame);
    if (!created || !usable()) return;
    xcb_destroy_window(connection_.get(), hwnd);
    xcb_flush(connection_.get());
}

Extents X11Driver::frameExtents(HWND frame) {
    const NativeWindow* f = findFrame(frame);
    return f ? f->record->decorations().extents : Extents{};
}

void X11Driver::resize(NativeWindow& window, int width, int height) {
    window.width = dimension(width);
    window.height = dimension(height);
    if (window.surface) cairo_xcb_surface_set_size(window.surface.get(), window.width, window.height);
}

void X11Driver::setGeometry(HWND hwnd, const Rect& rect) {
    NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    if (w->record) {
        w->record->placed = rect;
        w->record->outer = onRoot(rect);
        if (w->created)
            placeFrame(hwnd, *w);
        else
            realise(hwnd);
        return;
    }
    w->spec.rect = rect;
    resize(*w, rect.cx, rect.cy);
    if (!w->created) return;
    const uint32_t values[] = {static_cast<uint32_t>(coordinate(rect.x)), static_cast<uint32_t>(coordinate(rect.y)),
                               dimension(rect.cx), dimension(rect.cy)};
    xcb_configure_window(connection_.get(), hwnd,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    flush();
}

void X11Driver::show(HWND hwnd, bool visible) {
    NativeWindow* w = find(hwnd);
    if (!w || !usable() || oneCopy_.anotherCopyRuns()) return;  // a copy that ends shows nothing
    w->spec.visible = visible;
    const bool isFrame = w->kind == WidgetKind::Frame;
    if (!w->created) {
        // A window inside a frame that is not made yet is mapped when it is made.
        if (!isFrame || !visible) return;
        realise(hwnd);
        if (!(w = find(hwnd)) || !w->created) return;
    }
    xcb_connection_t* c = connection_.get();
    if (visible) {
        if (!isFrame) {
            xcb_map_window(c, hwnd);
            flush();
        } else if (canHoldMap(*w)) {
            w->record->mapPending = true;  // mapped once the program waits (x11_map.cpp)
        } else {
            mapFrame(hwnd);
        }
    } else {
        if (isFrame && std::exchange(w->record->mapPending, false)) {
            w->record->activatePending = false;
            return;  // never mapped
        }
        xcb_unmap_window(c, hwnd);
        if (isFrame) {
            // ICCCM: a client withdraws a top-level window with a synthetic UnmapNotify to the root.
            xcb_unmap_notify_event_t event{};
            event.response_type = XCB_UNMAP_NOTIFY;
            event.event = screen_->root;
            event.window = hwnd;
            xcb_send_event(c, 0, screen_->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(c);
    }
}

void X11Driver::activate(HWND frame) {
    NativeWindow* w = findFrame(frame);
    if (!w || !w->created || !usable()) return;
    if (w->record->mapPending) {
        w->record->activatePending = true;  // once mapped: neither way applies to an unmapped window
        return;
    }
    activateNow(frame, false);
}

void X11Driver::activateNow(HWND frame, bool managerJustConfirmed) {
    xcb_connection_t* c = connection_.get();
    if (managerJustConfirmed ? manager_.checkWindow() != XCB_WINDOW_NONE : managerRunning()) {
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
    const NativeWindow* w = findFrame(frame);
    if (!w || !w->created || !usable()) return;
    if (w->record->mapPending) mapFrame(frame);  // iconified as a window the manager knows
    if (!(w = findFrame(frame))) return;
    xcb_connection_t* c = connection_.get();
    // Any manager, EWMH or not (twm), iconifies at the ICCCM request.
    if (anyManagerRunning())
        sendToManager(c, screen_->root, frame, atoms_.WM_CHANGE_STATE, {kIconicState});
    else
        xcb_unmap_window(c, frame);  // nothing could show an icon for it
    xcb_flush(c);
}

void X11Driver::setText(HWND hwnd, std::string_view text) {
    NativeWindow* w = find(hwnd);
    if (!w || !usable()) return;
    w->spec.text = text;
    if (accessibility_) accessibility_->textChanged(hwnd);
    if (!w->created) return;
    if (w->kind == WidgetKind::Frame)
        setTitle(connection_.get(), atoms_, hwnd, text);
    else
        xcb_clear_area(connection_.get(), 1, hwnd, 0, 0, 0, 0);  // an Expose: the core paints the new label
    flush();
}

void X11Driver::setEnabled(HWND hwnd, bool enabled) {
    NativeWindow* w = find(hwnd);
    if (!w) return;
    if (w->enabled != enabled) {
        w->enabled = enabled;
        if (accessibility_) accessibility_->enabledChanged(hwnd, enabled);
    }
    if (!w->created || w->kind == WidgetKind::Frame || !usable()) return;
    xcb_clear_area(connection_.get(), 1, hwnd, 0, 0, 0, 0);
    flush();
}

void X11Driver::setIcon(HWND frame, std::span<const IconImage> images) {
    NativeWindow* w = findFrame(frame);
    if (!w || !usable()) return;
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
    if (!w->created) {
        w->record->icon = std::move(data);  // set as the frame is made
        return;
    }
    xcb_connection_t* c = connection_.get();
    if (data.empty())
        xcb_delete_property(c, frame, atoms_._NET_WM_ICON);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, frame, atoms_._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                            static_cast<uint32_t>(data.size()), data.data());
    flush();
}

void X11Driver::paint(HWND hwnd, const Look& look) {
    NativeWindow* w = find(hwnd);
    if (!w || !w->created || !usable() || !labelText_) return;
    const auto draw = [&](cairo_t* cr) {
        const int missing = paintLook(cr, shownLook(*w, look), w->width, w->height, labelText_.get(),
                                      density_.windowScale, density_.textScale(), paletteOf(palette_));
        if (!look.text.empty() && look.kind != WidgetKind::Frame)
            debugLine("label \"%s\" of window 0x%08x drawn, %d characters without a glyph", look.text.c_str(), hwnd,
                      missing);
    };
    if (imageDepth_) {
        // Drawn in memory and made the window's background (window_image.h).
        const SurfacePtr image{cairo_image_surface_create(CAIRO_FORMAT_RGB24, w->width, w->height)};
        draw(ContextPtr{cairo_create(image.get())}.get());
        cairo_surface_flush(image.get());
        const NativeWindow* frame = find(w->frame);
        if (frame && frame->record && frame->record->mapPending) {
            w->heldImage.reset(cairo_surface_reference(image.get()));  // sent with the frame's map
            return;
        }
        setBackgroundImage(connection_.get(), hwnd, *imageDepth_, image.get());
        flush();
        return;
    }
    if (!w->surface) {
        w->surface.reset(cairo_xcb_surface_create(connection_.get(), hwnd, const_cast<xcb_visualtype_t*>(visual_),
                                                  w->width, w->height));
        if (!cairoDevice_) {
            if (cairo_device_t* device = cairo_surface_get_device(w->surface.get()))
                cairoDevice_.reset(cairo_device_reference(device));
        }
    }
    // Drawn off screen first, then copied in one go: no flicker of half-drawn controls.
    ContextPtr cr{cairo_create(w->surface.get())};
    cairo_push_group(cr.get());
    draw(cr.get());
    cairo_pop_group_to_source(cr.get());
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(w->surface.get());
    xcb_flush(connection_.get());
}

std::string X11Driver::translate(std::string_view label) {
    if (!catalog_) catalog_ = std::make_unique<MessageCatalog>();
    return catalog_->translate(label);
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
    auto listing = switchList_.query(connection_.get(), screen_->root);
    if (!listing || !usable()) {
        debugLine("switch list: could not be read");
        return std::nullopt;
    }
    debugLine("switch list: %zu windows, from %s", listing->entries.size(), nameOf(listing->source));
    return std::move(listing->entries);
}

bool X11Driver::release() {
    if (!connection_) return false;
    const bool clean = usable();
    accessibility_.reset();  // what it still holds for a screen reader is written out first
    windows_.clear();
    cairoDevice_.reset();
    labelText_.reset();
    inbox_.close();
    connection_.reset();
    displayReleased();
    return clean;
}

}  // namespace pm::x11
