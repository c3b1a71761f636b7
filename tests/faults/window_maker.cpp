// window_maker.cpp - other programs' windows, made in bulk on a test server.
#include "tests/faults/window_maker.h"

namespace faults {

xcb_window_t WindowMaker::titled(std::string_view title) {
    const std::string bytes(title);
    return withProperties({{"_NET_WM_NAME", "UTF8_STRING", 8, bytes}, {"WM_NAME", "STRING", 8, bytes}});
}

xcb_window_t WindowMaker::withProperties(const std::vector<RawProperty>& properties) {
    xcb_connection_t* c = server_.connection();
    const xcb_window_t window = xcb_generate_id(c);
    // Small windows side by side, each where the test puts it (USPosition): a manager that had
    // to find room for a thousand windows itself would take minutes.
    constexpr int kColumns = 30, kRows = 35, kSize = 8;
    const auto x = static_cast<int16_t>(made_ % kColumns * 34);
    const auto y = static_cast<int16_t>(made_ / kColumns % kRows * 21);
    ++made_;
    const uint32_t background[] = {0xD0D0D0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, server_.root(), x, y, kSize, kSize, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, background);
    constexpr uint32_t kUserPosition = 1, kUserSize = 2;
    const uint32_t sizeHints[18] = {kUserPosition | kUserSize, uint32_t(x), uint32_t(y), kSize, kSize};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    for (const RawProperty& p : properties)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, server_.atom(p.name), server_.atom(p.type), p.format,
                            static_cast<uint32_t>(p.bytes.size() / (p.format / 8u)), p.bytes.data());
    xcb_map_window(c, window);
    return window;
}

void WindowMaker::destroy(xcb_window_t window) { xcb_destroy_window(server_.connection(), window); }

void WindowMaker::flush() { xcb_flush(server_.connection()); }

bool WindowMaker::shown(const std::vector<xcb_window_t>& windows, std::chrono::milliseconds timeout) {
    flush();
    server_.sync();
    return xtest::waitManaged(server_, windows, timeout);
}

}  // namespace faults
