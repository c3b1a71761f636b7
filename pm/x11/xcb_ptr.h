// xcb_ptr.h - ownership of what XCB hands out: replies, events, errors, the connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pm::x11 {

// XCB allocates replies, events and errors with malloc and leaves them to the caller.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

using EventPtr = XcbPtr<xcb_generic_event_t>;
using ErrorPtr = XcbPtr<xcb_generic_error_t>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};

using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// The reply to a request whose errors come back with the reply (the "checked" flavour
// every XCB request with a reply has). A failed request yields an empty pointer and its
// error is dropped: the caller treats the missing reply as the failure.
template <class Reply, class Cookie, class Fn>
XcbPtr<Reply> reply(xcb_connection_t* c, Cookie cookie, Fn getReply) {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<Reply> r{getReply(c, cookie, &error)};
    ErrorPtr dropped{error};
    return r;
}

}  // namespace pm::x11
