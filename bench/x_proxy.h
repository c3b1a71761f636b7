// x_proxy.h - a display of its own between X clients and a real X server on this machine,
// which counts the round trips of the conversations it carries and can slow them down.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

// Clients connect to display() as to any X server; each connection is carried to the real
// server's socket. A round trip is counted each time bytes from the server reach a client
// that has sent something since it last heard from the server: the client spoke, and the
// conversation turned back to it.
//
// Bytes from the server can be held back by a fixed latency, as on a slow network. That
// keeps a client that writes a long pipelined batch from overlapping with the first
// replies (which would count turns the client never waited for), and makes every real
// round trip cost exactly that latency, so the count can be checked against the clock.
class XProxy {
public:
    // Listens on a free display number; carries connections to `serverDisplay` (":N").
    // Throws std::runtime_error.
    explicit XProxy(const std::string& serverDisplay);
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    const std::string& display() const { return display_; }  // ":N" for clients
    // Applies to bytes the server sends from now on.
    void setLatency(std::chrono::microseconds latency) { latencyUs_ = latency.count(); }
    // Applies to bytes clients send from now on (none by default): with setLatency, a link
    // slow both ways.
    void setRequestLatency(std::chrono::microseconds latency) { requestLatencyUs_ = latency.count(); }
    // Round trips of every connection so far, finished or not.
    uint64_t roundTrips() const { return roundTrips_; }

private:
    void carry(std::stop_token stop);

    std::string serverSocket_;
    std::string display_;
    std::string lockPath_;
    std::string socketPath_;
    int listenFd_ = -1;          // the socket file under /tmp/.X11-unix
    int abstractListenFd_ = -1;  // the abstract socket of the same name, which XCB tries first
    int wakeFd_ = -1;            // an eventfd that ends the carrying thread's wait
    std::atomic<int64_t> latencyUs_{0};
    std::atomic<int64_t> requestLatencyUs_{0};
    std::atomic<uint64_t> roundTrips_{0};
    std::jthread thread_;  // last: stopped and joined before the sockets close
};

}  // namespace bench
