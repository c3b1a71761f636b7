// x_proxy.cpp - carrying X connections through a socket of our own, one thread, poll().
#include "bench/x_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Where an X server of display number `n` listens on this machine.
std::string socketPathOf(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

sockaddr_un unixAddress(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a NUL byte and is not a file.
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    return address;
}

socklen_t addressLength(const std::string& path, bool abstract) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
}

int listenOn(const std::string& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const sockaddr_un address = unixAddress(path, abstract);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength(path, abstract)) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The server's abstract socket first, as XCB tries it: a socket file under /tmp/.X11-unix can be
// removed by anyone cleaning up there while the server still runs.
int connectTo(const std::string& path) {
    int fd = -1;
    for (const bool abstract : {true, false}) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const sockaddr_un address = unixAddress(path, abstract);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), addressLength(path, abstract)) == 0) break;
        close(fd);
        fd = -1;
    }
    if (fd < 0) return -1;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Bytes read from the server, to be handed to the client once `due`.
struct Delayed {
    Clock::time_point due;
    std::vector<char> bytes;
    size_t sent = 0;
};

struct Connection {
    int client = -1;
    int server = -1;
    std::deque<Delayed> fromClient;  // read from the client, held back by the request latency
    std::vector<char> toServer;     // read from the client, due, not yet written
    std::deque<Delayed> toClient;   // read from the server, in order
    bool clientSpoke = false;       // since the last bytes it got from the server
    bool closing = false;

    ~Connection() {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
};

// Reads what is there; false on end of stream or error.
bool readSome(int fd, std::vector<char>& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0) return false;
        return errno == EAGAIN || errno == EINTR;
    }
}

// Writes what it can of `bytes` from `offset`; false on error.
bool writeSome(int fd, const std::vector<char>& bytes, size_t& offset) {
    while (offset < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + offset, bytes.size() - offset);
        if (n > 0) {
            offset += static_cast<size_t>(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
    return true;
}

}  // namespace

XProxy::XProxy(const std::string& serverDisplay) {
    if (serverDisplay.size() < 2 || serverDisplay[0] != ':') throw std::runtime_error("not a local display: " + serverDisplay);
    serverSocket_ = socketPathOf(std::stoi(serverDisplay.substr(1)));
    // A display number is taken as X servers take one: by its lock file, made exclusively,
    // so that no server started meanwhile (Xvfb -displayfd) picks the same number.
    for (int n = 300; n < 1000 && listenFd_ < 0; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0) continue;
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        const bool written = write(lockFd, pid, static_cast<size_t>(length)) == length;
        close(lockFd);
        const std::string path = socketPathOf(n);
        if (written && access(path.c_str(), F_OK) != 0) {
            abstractListenFd_ = listenOn(path, true);
            if (abstractListenFd_ >= 0) listenFd_ = listenOn(path, false);
        }
        if (listenFd_ < 0) {
            if (abstractListenFd_ >= 0) close(abstractListenFd_);
            abstractListenFd_ = -1;
            unlink(lock.c_str());
            continue;
        }
        lockPath_ = lock;
        socketPath_ = path;
        display_ = ":" + std::to_string(n);
    }
    if (listenFd_ < 0) throw std::runtime_error("no free display number for the X proxy");
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("eventfd failed");
    thread_ = std::jthread([this](std::stop_token stop) { carry(stop); });
}

XProxy::~XProxy() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    close(listenFd_);
    close(abstractListenFd_);
    close(wakeFd_);
    unlink(socketPath_.c_str());
    unlink(lockPath_.c_str());
}

void XProxy::carry(std::stop_token stop) {
    std::stop_callback wake(stop, [this] {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
    });
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    while (!stop.stop_requested()) {
        const auto now = Clock::now();
        std::optional<Clock::duration> timeout;  // none: until something happens
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({abstractListenFd_, POLLIN, 0});
        for (Connection& c : connections) {
            bool dueNow = false;
            if (!c.toClient.empty()) {
                const auto wait = c.toClient.front().due - now;
                dueNow = wait <= Clock::duration::zero();
                if (!dueNow && (!timeout || wait < *timeout)) timeout = wait;
            }
            if (!c.fromClient.empty()) {
                const auto wait = std::max(c.fromClient.front().due - now, Clock::duration::zero());
                if (!timeout || wait < *timeout) timeout = wait;
            }
            fds.push_back({c.client, static_cast<short>(POLLIN | (dueNow ? POLLOUT : 0)), 0});
            fds.push_back({c.server, static_cast<short>(POLLIN | (c.toServer.empty() ? 0 : POLLOUT)), 0});
        }
        timespec wait{};
        if (timeout) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        if (::ppoll(fds.data(), fds.size(), timeout ? &wait : nullptr, nullptr) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            uint64_t count;
            [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
        }
        for (size_t i = 1; i <= 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const int client = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) continue;
            Connection& c = connections.emplace_back();
            c.client = client;
            c.server = connectTo(serverSocket_);
            if (c.server < 0) c.closing = true;
        }

        size_t index = 3;
        for (Connection& c : connections) {
            if (index + 1 >= fds.size()) break;  // accepted in this round: polled from the next
            const pollfd& clientFd = fds[index++];
            const pollfd& serverFd = fds[index++];
            if (c.closing) continue;
            // From the client: straight on to the server.
            if (clientFd.revents & (POLLIN | POLLHUP | POLLERR)) {
                Delayed d{Clock::now() + std::chrono::microseconds(requestLatencyUs_.load()), {}, 0};
                if (!readSome(c.client, d.bytes)) c.closing = true;
                if (!d.bytes.empty()) {
                    c.clientSpoke = true;
                    c.fromClient.push_back(std::move(d));
                }
            }
            while (!c.fromClient.empty() && c.fromClient.front().due <= Clock::now()) {
                const std::vector<char>& bytes = c.fromClient.front().bytes;
                c.toServer.insert(c.toServer.end(), bytes.begin(), bytes.end());
                c.fromClient.pop_front();
            }
            size_t offset = 0;
            if (!writeSome(c.server, c.toServer, offset)) c.closing = true;
            c.toServer.erase(c.toServer.begin(), c.toServer.begin() + static_cast<std::ptrdiff_t>(offset));
            // From the server: held back by the latency, then on to the client in order.
            if (serverFd.revents & (POLLIN | POLLHUP | POLLERR)) {
                Delayed d{Clock::now() + std::chrono::microseconds(latencyUs_.load()), {}, 0};
                if (!readSome(c.server, d.bytes)) c.closing = true;
                if (!d.bytes.empty()) c.toClient.push_back(std::move(d));
            }
            while (!c.toClient.empty() && c.toClient.front().due <= Clock::now()) {
                Delayed& d = c.toClient.front();
                // Counted before the bytes go: a client that gets its answer may be done (and
                // its caller read the count) before this thread would count after writing.
                if (c.clientSpoke) {
                    ++roundTrips_;
                    c.clientSpoke = false;
                }
                if (!writeSome(c.client, d.bytes, d.sent)) {
                    c.closing = true;
                    break;
                }
                if (d.sent < d.bytes.size()) break;  // the client's socket is full
                c.toClient.pop_front();
            }
        }
        // A connection ends when either side ends it; what was still on its way is dropped.
        connections.remove_if([](const Connection& c) { return c.closing; });
    }
}

}  // namespace bench
