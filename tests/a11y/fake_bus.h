// fake_bus.h - a session bus the tests play themselves, byte by byte: a socket at a path or at
// an abstract name, whose one client is the utility, answered step by step.
#pragma once

#include "pm/x11/a11y/session_switch.h"
#include "tests/a11y/dbus_bytes.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbustest {

using pm::x11::a11y::SessionSwitch;

enum class Address { Path, Abstract };

// A method call the utility made.
struct Call {
    uint32_t serial = 0;
    std::string member;
    std::string body;  // its arguments' bytes, to look for a name in
};

class FakeBus {
public:
    explicit FakeBus(Address kind) {
        char folder[] = "/tmp/fake-bus-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("no folder for the bus");
        folder_ = folder;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = folder_ + "/bus";
        // An abstract name: a NUL, then the name, in a namespace of its own (no file).
        const size_t offset = kind == Address::Abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen as a bus");
        address_ = (kind == Address::Abstract ? "unix:abstract=" : "unix:path=") + name;
    }
    ~FakeBus() {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
        ::unlink((folder_ + "/bus").c_str());
        ::rmdir(folder_.c_str());
    }
    const std::string& address() const { return address_; }

    // Takes the utility's connection and its authentication (sent before any answer).
    bool acceptAndReadAuthentication() {
        pollfd in{listener_, POLLIN, 0};
        if (::poll(&in, 1, 10'000) <= 0) return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        while (input_.find("BEGIN\r\n") == std::string::npos)
            if (!readSome()) return false;
        input_.erase(0, input_.find("BEGIN\r\n") + 7);
        return send("OK 0123456789abcdef0123456789abcdef\r\n");
    }
    bool send(const std::string& bytes) { return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    bool send(const std::vector<uint8_t>& bytes) { return send(std::string(bytes.begin(), bytes.end())); }

    // The utility's next method call; nullopt when none comes (the connection closed).
    std::optional<Call> nextCall() {
        for (;;) {
            const std::vector<uint8_t> bytes(input_.begin(), input_.end());
            SessionSwitch::Message message;
            const auto parsed = SessionSwitch::parse(bytes, message);
            if (parsed.kind == SessionSwitch::Parsed::Whole) {
                Call call;
                std::memcpy(&call.serial, bytes.data() + 8, 4);  // written in this machine's order
                call.member = message.member;
                call.body.assign(message.body.begin(), message.body.end());
                input_.erase(0, parsed.length);
                if (message.type == 1) return call;
                continue;
            }
            if (parsed.kind != SessionSwitch::Parsed::More || !readSome()) return std::nullopt;
        }
    }
    // Answers the utility's calls as the bus and a launcher would, until it asks `until`;
    // `switchOn`: what the switch reads (nullopt: no launcher runs).
    std::optional<Call> answerUntil(const std::string& until, std::optional<bool> switchOn) {
        while (const auto call = nextCall()) {
            if (call->member == until) return call;
            if (call->member == "Hello")
                send(message(2, {{5, 'u', "", call->serial}, {8, 'g', "s"}}, {5, 0, 0, 0, ':', '1', '.', '7', '7', 0}));
            else if (call->member == "Get" && !switchOn)
                send(message(3, {{5, 'u', "", call->serial}, {4, 's', "org.freedesktop.DBus.Error.ServiceUnknown"}}, {}));
            else if (call->member == "Get")
                send(booleanReply(call->serial, *switchOn && call->body.find("IsEnabled") != std::string::npos));
            else
                send(message(2, {{5, 'u', "", call->serial}}, {}));
        }
        return std::nullopt;
    }

private:
    bool readSome() {
        pollfd in{client_, POLLIN, 0};
        char buffer[4096];
        if (::poll(&in, 1, 10'000) <= 0) return false;
        const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        input_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    std::string folder_, address_, input_;
    int listener_ = -1, client_ = -1;
};

}  // namespace dbustest
