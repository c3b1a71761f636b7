// driver_fixture.h - an X11 driver connected to a private X server, with or without openbox
// (started from the desktop table).
#pragma once

#include "pm/x11/x11_driver.h"
#include "tests/support/manager.h"
#include "tools/xdesktop/xserver.h"
#include "tests/x11/event_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace xtest {

// The utility's frame flags.
inline constexpr ULONG kUtilityFrameFlags =
    FCF_TITLEBAR | FCF_DLGBORDER | FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE | FCF_HIDEBUTTON;

inline pm::WindowSpec windowSpec(HWND parent, pm::WidgetKind kind, ULONG id, std::string text, pm::Rect rect,
                                 bool visible, ULONG frameFlags = 0) {
    pm::WindowSpec spec;
    spec.parent = parent;
    spec.kind = kind;
    spec.id = id;
    spec.frameFlags = frameFlags;
    spec.text = std::move(text);
    spec.rect = rect;
    spec.visible = visible;
    return spec;
}

struct TestFrame {
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    pm::Extents extents;
};

class DriverTest : public ::testing::TestWithParam<Manager> {
protected:
    DriverTest()
        : manager_(startManager(server_, GetParam())), driver_(pm::x11::X11Driver::open(server_.display().c_str())) {}

    // What the core does for a frame: create it hidden with its client, place the outer
    // rectangle, show it, fit the client inside the decorations the display then knows, and
    // activate it.
    TestFrame createFrame(const pm::Rect& outer, const std::string& title, ULONG flags = kUtilityFrameFlags) {
        TestFrame t;
        t.frame = driver_->createWindow(windowSpec(NULLHANDLE, pm::WidgetKind::Frame, 256, title, {}, false, flags));
        t.client = driver_->createWindow(windowSpec(t.frame, pm::WidgetKind::Client, FID_CLIENT, "", {}, true));
        driver_->setGeometry(t.frame, outer);
        driver_->show(t.frame, true);
        t.extents = driver_->frameExtents(t.frame);
        driver_->setGeometry(t.client, {0, 0, outer.cx - t.extents.left - t.extents.right,
                                        outer.cy - t.extents.top - t.extents.bottom});
        driver_->activate(t.frame);
        return t;
    }

    bool pump(const std::function<bool()>& done) { return pumpUntil(*driver_, sink_, done); }

    XServer server_;
    std::unique_ptr<Desktop> manager_;  // openbox for the tests run with it
    std::unique_ptr<pm::x11::X11Driver> driver_;
    EventRecorder sink_;
};

}  // namespace xtest
