// scripted_manager.h - a window manager played by the test on a connection of its own: it
// redirects the root's children, and decorates each window it takes in the way its script says,
// so that each way managers treat a window can be tried without installing them.
#pragma once

#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace xtest {

struct Decor {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct ManagerScript {
    // Reparent each window into a frame this much larger on each side.
    std::optional<Decor> frame;
    int minimumFrameHeight = 0;  // a frame held at least this tall, whatever its window
    int minimumWindowHeight = 0;  // a window kept at least this tall, whatever it asks (kwin's)
    int windowBorder = 0;        // the X border given to each window as it is taken in
    int frameBorder = 0;         // the X border of each frame (twm's are 2 px)
    // EWMH: a check window, _NET_SUPPORTED with _NET_FRAME_EXTENTS and _NET_REQUEST_FRAME_EXTENTS.
    bool ewmh = false;
    Decor told;  // what _NET_FRAME_EXTENTS says
    // When it is set, counted from the request or from the mapping, whichever comes first;
    // nullopt: never.
    std::optional<std::chrono::milliseconds> tellAfter;
    bool tellEmptyFirst = false;  // set empty at once as the window is mapped
    // Still taking the window in as the first ConfigureRequest of a window arrives: applies it,
    // then gives the window once more the size it had when it was mapped.
    bool reapplyMappedSizeOnce = false;
    // Still taking the window in as the first ConfigureRequest of a window arrives: drops it.
    bool dropFirstConfigureRequest = false;
};

// What a window held as its map was asked for: the windows inside it, at any depth, how many
// of them were mapped (they show as soon as it does), and how many showed a drawing (more than
// one colour) the moment it was mapped, before its program could draw anything more.
struct HeldAtMapRequest {
    xcb_window_t window = XCB_WINDOW_NONE;
    int inside = 0;
    int mappedInside = 0;
    int drawnInside = 0;
};

class ScriptedManager {
public:
    ScriptedManager(XServer& server, ManagerScript script);
    ~ScriptedManager();
    ScriptedManager(const ScriptedManager&) = delete;
    ScriptedManager& operator=(const ScriptedManager&) = delete;

    // Each window whose map was asked of the manager, in the order asked, looked at before the
    // manager took it in: the server had carried out every request its program sent before.
    std::vector<HeldAtMapRequest> mapRequests() const;

private:
    void run();
    HeldAtMapRequest lookInside(xcb_window_t window);
    bool drawn(xcb_window_t window);  // shows more than one colour

    mutable std::mutex mapRequestsLock_;
    std::vector<HeldAtMapRequest> mapRequests_;

    XServer& server_;
    ManagerScript script_;
    xcb_connection_t* c_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace xtest
