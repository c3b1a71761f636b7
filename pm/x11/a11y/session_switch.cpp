// session_switch.cpp - the few D-Bus messages the accessibility switch takes, spoken directly.
#include "pm/x11/a11y/session_switch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pm::x11::a11y {
namespace {

constexpr const char* kLauncher = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// A session bus answers in milliseconds; one that does not must not hold the program long.
constexpr int kAnswerTimeoutMs = 2000;
// Nothing the switch asks for comes near this; a message beyond it is not taken.
constexpr size_t kLargestMessage = 64 * 1024;

enum : uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum : uint8_t { kFieldPath = 1, kFieldInterface = 2, kFieldMember = 3, kFieldReplySerial = 5, kFieldDestination = 6,
                 kFieldSignature = 8 };
constexpr uint8_t kNoAutoStart = 0x2;

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes D-Bus's marshalling in this machine's byte order.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void align(size_t n) {
        while (bytes.size() % n) bytes.push_back(0);
    }
    void byte(uint8_t value) { bytes.push_back(value); }
    void u32(uint32_t value) {
        align(4);
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void string(std::string_view text) {
        u32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void signature(std::string_view text) {
        byte(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void patchU32(size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
};

// Reads D-Bus's marshalling, every read checked against the end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, bool bigEndian) : data_(data), size_(size), bigEndian_(bigEndian) {}
    size_t pos = 0;
    bool ok = true;
    bool align(size_t n) {
        while (ok && pos % n) ok = pos++ < size_;
        return ok && pos <= size_;
    }
    uint8_t byte() {
        if (!ok || pos >= size_) return ok = false, 0;
        return data_[pos++];
    }
    uint32_t u32() {
        if (!align(4) || size_ - pos < 4) return ok = false, 0;
        uint32_t value = 0;
        std::memcpy(&value, data_ + pos, 4);
        pos += 4;
        const bool swap = bigEndian_ != (std::endian::native == std::endian::big);
        return swap ? __builtin_bswap32(value) : value;
    }
    std::string text(size_t length) {  // `length` bytes and the NUL after them
        if (!ok || size_ - pos < length + 1 || data_[pos + length] != 0) return ok = false, std::string{};
        std::string value(reinterpret_cast<const char*>(data_ + pos), length);
        pos += length + 1;
        return value;
    }
    std::string string() { return text(u32()); }
    std::string signature() { return text(byte()); }

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

// The value of "unix:path=..." or "unix:abstract=..." in one address, %-escapes undone.
std::optional<sockaddr_un> socketOf(std::string_view address) {
    if (address.substr(0, 5) != "unix:") return std::nullopt;
    address.remove_prefix(5);
    while (!address.empty()) {
        const size_t comma = address.find(',');
        const std::string_view pair = address.substr(0, comma);
        address = comma == std::string_view::npos ? std::string_view{} : address.substr(comma + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract") continue;
        std::string value;
        const std::string_view escaped = pair.substr(equals + 1);
        for (size_t i = 0; i < escaped.size(); ++i) {
            const auto hex = [&escaped](size_t at) { return std::isxdigit(static_cast<unsigned char>(escaped[at])); };
            if (escaped[i] == '%' && i + 2 < escaped.size() && hex(i + 1) && hex(i + 2)) {
                value += static_cast<char>(std::stoi(std::string(escaped.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                value += escaped[i];
            }
        }
        sockaddr_un socket{};
        socket.sun_family = AF_UNIX;
        const size_t offset = key == "abstract" ? 1 : 0;  // an abstract name starts with a NUL
        if (value.empty() || value.size() + offset >= sizeof socket.sun_path) return std::nullopt;
        std::memcpy(socket.sun_path + offset, value.data(), value.size());
        return socket;
    }
    return std::nullopt;
}

socklen_t lengthOf(const sockaddr_un& socket) {
    const bool abstract = socket.sun_path[0] == 0;
    const size_t name = abstract ? 1 + std::strlen(socket.sun_path + 1) : std::strlen(socket.sun_path);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name);
}

int connectTo(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), lengthOf(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

// The session bus's socket, connected; -1 when there is none to reach.
int connectSessionBus() {
    if (const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::string_view all = addresses;
        while (!all.empty()) {  // tried in order, as D-Bus says
            const size_t semicolon = all.find(';');
            if (const auto socket = socketOf(all.substr(0, semicolon)))
                if (const int fd = connectTo(*socket); fd >= 0) return fd;
            all = semicolon == std::string_view::npos ? std::string_view{} : all.substr(semicolon + 1);
        }
        return -1;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return -1;
    sockaddr_un socket{};
    socket.sun_family = AF_UNIX;
    const std::string path = std::string(runtime) + "/bus";
    if (path.size() >= sizeof socket.sun_path) return -1;
    std::memcpy(socket.sun_path, path.data(), path.size());
    return connectTo(socket);
}

bool sendAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, p, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, kAnswerTimeoutMs) <= 0) return false;
            continue;
        }
        if (sent <= 0) return false;
        p += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The EXTERNAL authentication: the server knows who we are from the socket.
bool authenticate(int fd) {
    const std::string uid = std::to_string(getuid());
    std::string hex;
    for (const char c : uid) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    const std::string request = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
    if (!sendAll(fd, request.data(), request.size())) return false;
    std::string line;
    const int64_t deadline = nowMs() + kAnswerTimeoutMs;
    while (line.find("\r\n") == std::string::npos && line.size() < 512) {
        pollfd in{fd, POLLIN, 0};
        const int64_t left = deadline - nowMs();
        if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        line.append(buffer, static_cast<size_t>(got));
    }
    if (line.rfind("OK ", 0) != 0) return false;
    return sendAll(fd, "BEGIN\r\n", 7);
}

}  // namespace

std::vector<uint8_t> SessionSwitch::methodCall(uint32_t serial, const char* destination, const char* path,
                                               const char* interface, const char* member,
                                               const std::vector<std::string>& arguments, bool startService) {
    Writer body;
    for (const std::string& argument : arguments) body.string(argument);
    Writer m;
    m.byte(std::endian::native == std::endian::big ? 'B' : 'l');
    m.byte(kMethodCall);
    m.byte(startService ? 0 : kNoAutoStart);
    m.byte(1);  // protocol version
    m.u32(static_cast<uint32_t>(body.bytes.size()));
    m.u32(serial);
    m.u32(0);  // the header fields' length, known once they are written
    const size_t fieldsStart = m.bytes.size();
    const auto field = [&m](uint8_t code, const char* type, std::string_view value) {
        m.align(8);
        m.byte(code);
        m.signature(type);
        if (*type == 'g')
            m.signature(value);
        else
            m.string(value);
    };
    field(kFieldPath, "o", path);
    field(kFieldInterface, "s", interface);
    field(kFieldMember, "s", member);
    field(kFieldDestination, "s", destination);
    if (!arguments.empty()) field(kFieldSignature, "g", std::string(arguments.size(), 's'));
    m.patchU32(fieldsStart - 4, static_cast<uint32_t>(m.bytes.size() - fieldsStart));
    m.align(8);
    m.bytes.insert(m.bytes.end(), body.bytes.begin(), body.bytes.end());
    return m.bytes;
}

std::optional<size_t> SessionSwitch::parse(const std::vector<uint8_t>& bytes, Message& message) {
    if (bytes.size() < 16) return 0;
    if (bytes[0] != 'l' && bytes[0] != 'B') return std::nullopt;
    const bool bigEndian = bytes[0] == 'B';
    Reader fixed(bytes.data(), 16, bigEndian);
    fixed.pos = 4;
    const uint32_t bodyLength = fixed.u32();
    fixed.u32();  // the serial: nothing is ever answered to the bus
    const uint32_t fieldsLength = fixed.u32();
    if (bytes[3] != 1 || bodyLength > kLargestMessage || fieldsLength > kLargestMessage) return std::nullopt;
    const size_t bodyStart = (16 + size_t{fieldsLength} + 7) / 8 * 8;
    const size_t total = bodyStart + bodyLength;
    if (bytes.size() < total) return 0;

    message = Message{};
    message.type = bytes[1];
    message.bigEndian = bigEndian;
    Reader fields(bytes.data(), 16 + size_t{fieldsLength}, bigEndian);
    fields.pos = 16;
    while (fields.ok && fields.pos < 16 + size_t{fieldsLength}) {
        if (!fields.align(8)) break;
        const uint8_t code = fields.byte();
        const std::string type = fields.signature();
        if (type == "u") {
            const uint32_t value = fields.u32();
            if (code == kFieldReplySerial) message.replySerial = value;
        } else if (type == "s" || type == "o") {
            std::string value = fields.string();
            if (code == kFieldMember) message.member = std::move(value);
        } else if (type == "g") {
            std::string value = fields.signature();
            if (code == kFieldSignature) message.signature = std::move(value);
        } else {
            return std::nullopt;  // no header field has another type
        }
    }
    if (!fields.ok) return std::nullopt;
    message.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                        bytes.begin() + static_cast<std::ptrdiff_t>(total));
    return total;
}

std::unique_ptr<SessionSwitch> SessionSwitch::open() {
    const int fd = connectSessionBus();
    if (fd < 0) return nullptr;
    std::unique_ptr<SessionSwitch> bus{new SessionSwitch(fd)};
    if (!authenticate(fd)) return nullptr;
    bus->call(kBus, kBusPath, kBus, "Hello", {});
    // Watched before it is read, so that no change falls between.
    bus->call(kBus, kBusPath, kBus, "AddMatch",
              {"type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
               "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'"});
    // A launcher that starts after the program (or starts again) is read afresh.
    bus->call(kBus, kBusPath, kBus, "AddMatch",
              {"type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
               "member='NameOwnerChanged',arg0='org.a11y.Bus'"});
    bus->askSwitch();
    // The first answer is waited for: the program's window is made knowing it.
    const int64_t deadline = nowMs() + kAnswerTimeoutMs;
    while (bus->askingEnabled_ && nowMs() < deadline) {
        if (!bus->receive(static_cast<int>(deadline - nowMs()))) return nullptr;
        bus->process();
    }
    return bus;
}

SessionSwitch::~SessionSwitch() {
    if (fd_ >= 0) ::close(fd_);
}

uint32_t SessionSwitch::call(const char* destination, const char* path, const char* interface, const char* member,
                             const std::vector<std::string>& arguments, bool startService) {
    const uint32_t serial = ++serial_;
    const auto bytes = methodCall(serial, destination, path, interface, member, arguments, startService);
    if (fd_ >= 0 && !sendAll(fd_, bytes.data(), bytes.size())) {
        ::close(fd_);
        fd_ = -1;
    }
    return serial;
}

void SessionSwitch::askSwitch() {
    changed_ = false;
    // Not started when it does not run: then accessibility is off, and the launcher is not ours
    // to start.
    askingEnabled_ = call(kLauncher, kLauncherPath, "org.freedesktop.DBus.Properties", "Get",
                          {"org.a11y.Status", "IsEnabled"});
    askingScreenReader_ = call(kLauncher, kLauncherPath, "org.freedesktop.DBus.Properties", "Get",
                               {"org.a11y.Status", "ScreenReaderEnabled"});
}

bool SessionSwitch::receive(int timeoutMs) {
    if (fd_ < 0) return false;
    if (timeoutMs > 0) {
        pollfd in{fd_, POLLIN, 0};
        if (::poll(&in, 1, timeoutMs) < 0 && errno != EINTR) return false;
    }
    for (;;) {
        uint8_t buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {  // the bus went away
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        input_.insert(input_.end(), buffer, buffer + got);
    }
    for (;;) {
        Message message;
        const auto used = parse(input_, message);
        if (!used) {  // not D-Bus: nothing more can be read of it
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        if (*used == 0) break;
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(*used));
        if (message.type == kSignal && (message.member == "PropertiesChanged" || message.member == "NameOwnerChanged"))
            changed_ = true;
        else if ((message.type == kMethodReturn || message.type == kError) && message.replySerial != 0)
            replies_[message.replySerial] = std::move(message);
    }
    return true;
}

bool SessionSwitch::process() {
    receive(0);
    if (changed_ && !askingEnabled_) askSwitch();
    if (!askingEnabled_ || !replies_.count(*askingEnabled_) || !replies_.count(*askingScreenReader_))
        return false;
    // A Get answers a variant: here one boolean, "b" then the value, 4-aligned. An error
    // (no launcher) is off.
    const auto valueOf = [this](uint32_t serial) {
        const Message& reply = replies_[serial];
        if (reply.type != kMethodReturn || reply.signature != "v") return false;
        Reader body(reply.body.data(), reply.body.size(), reply.bigEndian);
        return body.signature() == "b" && body.u32() != 0 && body.ok;
    };
    const bool on = valueOf(*askingEnabled_) || valueOf(*askingScreenReader_);
    replies_.clear();  // every other answer was waited for already
    askingEnabled_.reset();
    askingScreenReader_.reset();
    if (changed_) askSwitch();  // changed again while being read
    const bool flipped = on != on_;
    on_ = on;
    return flipped;
}

const SessionSwitch::Message* SessionSwitch::awaitReply(uint32_t serial) {
    const int64_t deadline = nowMs() + kAnswerTimeoutMs;
    while (!replies_.count(serial)) {
        const int64_t left = deadline - nowMs();
        if (left <= 0 || !receive(static_cast<int>(left))) return nullptr;
    }
    return &replies_[serial];
}

std::string SessionSwitch::accessibilityBusAddress() {
    const uint32_t serial = call(kLauncher, kLauncherPath, kLauncher, "GetAddress", {});
    const Message* reply = awaitReply(serial);
    std::string address;
    if (reply && reply->type == kMethodReturn && reply->signature == "s") {
        Reader body(reply->body.data(), reply->body.size(), reply->bigEndian);
        address = body.string();
        if (!body.ok) address.clear();
    }
    replies_.erase(serial);
    return address;
}

}  // namespace pm::x11::a11y
