// desktops.cpp - every desktop the tests and benchmarks run on, one row each: how it is started
// and what a program sees of it. A new window manager is one more row.
#include "tools/xdesktop/desktop.h"

#include <stdexcept>

namespace xtest {
namespace {

// By default twm lets the user place each new window with the pointer, holding the server
// meanwhile: told to take the place a program asks for, or else any place at once, it places
// every window itself. Its own fonts are core fonts this server lacks: "fixed" is built in.
constexpr const char* kTwmrc =
    "UsePPosition \"on\"\n"
    "RandomPlacement \"on\"\n"
    "TitleFont \"fixed\"\n"
    "MenuFont \"fixed\"\n"
    "IconFont \"fixed\"\n"
    "ResizeFont \"fixed\"\n"
    "IconManagerFont \"fixed\"\n";

// Managers that keep their settings through a session bus get one of their own.
std::vector<std::string> withSessionBus(std::vector<std::string> command) {
    command.insert(command.begin(), {"dbus-run-session", "--"});
    return command;
}

}  // namespace

PictureSource DesktopSpec::pictureSource() const {
    if (session == Session::Xvfb) return PictureSource::Screen;
    return screenshot.empty() ? PictureSource::Window : PictureSource::Compositor;
}

const std::vector<DesktopSpec>& desktops() {
    static const std::vector<DesktopSpec> all{
        {.name = "openbox", .package = "openbox", .command = {"openbox", "--sm-disable"}},
        {.name = "fluxbox", .package = "fluxbox", .command = {"fluxbox"}},
        {.name = "icewm", .package = "icewm", .command = {"icewm"}},
        {.name = "xfwm4", .package = "xfwm4", .command = withSessionBus({"xfwm4"})},
        // The system's configuration, as the user's: with none of its own, i3 also starts a
        // first-run wizard that asks which modifier key to use.
        {.name = "i3",
         .package = "i3-wm",
         .command = {"i3"},
         .files = {{.path = "config/i3/config", .copiedFrom = "/etc/i3/config"}},
         .placement = Placement::Its_own,
         .iconifies = false},
        {.name = "awesome", .package = "awesome", .command = {"awesome"}},
        {.name = "twm", .package = "twm", .command = {"twm"}, .files = {{.path = ".twmrc", .text = kTwmrc}}},
        {.name = "metacity", .package = "metacity", .command = withSessionBus({"metacity", "--replace"})},
        {.name = "marco", .package = "marco", .command = withSessionBus({"marco", "--replace"})},
        {.name = "mutter", .package = "mutter", .command = withSessionBus({"mutter", "--x11", "--replace"})},
        {.name = "jwm", .package = "jwm", .command = {"jwm"}},
        {.name = "fvwm", .package = "fvwm", .command = {"fvwm"}},
        {.name = "kwin_x11",
         .package = "kwin-x11",
         .command = withSessionBus({"kwin_x11", "--replace"}),
         .environment = {{"QT_QPA_PLATFORM", "xcb"}},
         .minimumClientHeight = 41},
        // Managers that tell no decorations: cwm gives the window an X border and no frame,
        // 9wm and ctwm reparent it into a frame.
        {.name = "cwm", .package = "cwm", .command = {"cwm"}},
        {.name = "9wm", .package = "9wm", .command = {"9wm"}},
        {.name = "ctwm", .package = "ctwm", .command = {"ctwm", "-W"}, .minimumClientHeight = 30},
        // Weston places windows itself, does not iconify them, and tells no decorations. Its
        // headless back end has no input devices: its seat has no keyboard. It draws nothing
        // unless given a renderer, and with the pixman renderer its X window manager now and
        // then reports a frame away from the window it holds: no screenshot here (its X11
        // back end below has one).
        {.name = "weston",
         .package = "weston",
         .command = {"weston", "--backend=headless-backend.so", "--xwayland", "--socket={socket}"},
         .session = Session::Wayland,
         .placement = Placement::Its_own,
         .iconifies = false,
         .keyboard = false,
         .tellsDecorations = false},
        // The same weston with a seat: its X11 back end on a hidden Xvfb of its own brings a
        // keyboard, so it gives windows the focus as on a desktop. Its screenshooter is a
        // debugging feature (--debug).
        {.name = "weston_x11",
         .package = "weston",
         .command = {"weston", "--backend=x11-backend.so", "--width=1024", "--height=768", "--debug", "--xwayland",
                     "--socket={socket}"},
         .session = Session::Wayland,
         .hostScreen = std::pair{1280, 1024},
         .screenshot = {"weston-screenshooter"},
         .placement = Placement::Its_own,
         .iconifies = false,
         .tellsDecorations = false},
        {.name = "sway",
         .package = "sway",
         .command = {"sway", "-c", "{dir}/sway.conf"},
         .files = {{.path = "sway.conf", .text = "xwayland force\n"}},
         .environment = {{"WLR_BACKENDS", "headless"},
                         {"WLR_LIBINPUT_NO_DEVICES", "1"},
                         {"WAYLAND_DISPLAY", "{socket}"}},
         .session = Session::Wayland,
         .unprivileged = true,
         .screenshot = {"grim", "{out}"},
         .placement = Placement::Its_own,
         .iconifies = false},
        {.name = "mutter_wayland",
         .package = "mutter",
         .command = withSessionBus({"mutter", "--wayland", "--headless", "--virtual-monitor", "1024x768",
                                    "--wayland-display={socket}"}),
         .session = Session::Wayland},
        // The installed binary carries a file capability (cap_sys_resource) that a container may
        // refuse to exec ("Operation not permitted"); a copy has none and runs the same.
        {.name = "kwin_wayland",
         .package = "kwin-wayland",
         .command = withSessionBus({"{dir}/kwin_wayland", "--virtual", "--xwayland", "--socket", "{socket}"}),
         .files = {{.path = "kwin_wayland", .copiedFrom = "/usr/bin/kwin_wayland"}},
         .environment = {{"QT_QPA_PLATFORM", "wayland"}},
         .session = Session::Wayland},
    };
    return all;
}

const DesktopSpec& desktopNamed(const std::string& name) {
    for (const auto& spec : desktops())
        if (spec.name == name) return spec;
    throw std::runtime_error("no desktop named " + name);
}

}  // namespace xtest
