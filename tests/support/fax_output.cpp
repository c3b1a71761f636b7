// fax_output.cpp - a marker posted to the fax window, and the fax's output up to its line.
#include "tests/support/fax_output.h"

#include "pm/pm.h"
#include "vesk2.h"

namespace xtest {

std::optional<std::string> faxOutputSettled(XServer& server, ChildProcess& fax, xcb_window_t faxWindow,
                                            std::chrono::milliseconds timeout) {
    if (!server.post({faxWindow, WM_COMMAND, IDM_AUTORECEIVE, CMDSRC_OTHER})) return std::nullopt;
    if (!waitUntil([&] { return fax.stdoutText().find(kFaxMarkerLine) != std::string::npos; }, timeout))
        return std::nullopt;
    const std::string& text = fax.stdoutText();
    return text.substr(0, text.find(kFaxMarkerLine));
}

}  // namespace xtest
