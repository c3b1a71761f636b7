// fax_output.h - what the stand-in fax application wrote, once it has handled everything that
// was posted to it: proof that a message did not come, without waiting on a clock.
#pragma once

#include "tools/xdesktop/child_process.h"
#include "tools/xdesktop/xserver.h"

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>

namespace xtest {

// The line the fax writes for the marker below: command 119 from no menu and no pointer, which
// the utility never sends.
inline constexpr std::string_view kFaxMarkerLine = "command 119 source=other pointer=no\n";

// Posts a marker to the fax window, on the path another program's posts take, and returns what
// the fax wrote before the marker's line once that line is written; nullopt when it is not
// within `timeout` (the fax is stuck or gone). The server queues the marker for the fax after
// every post it took before, and the fax handles its messages in order: a post whose sender
// had returned from it (the layer checks each post), or whose sender has ended, before the
// marker was sent is in the text, or it never came.
std::optional<std::string> faxOutputSettled(XServer& server, ChildProcess& fax, xcb_window_t faxWindow,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace xtest
