// session_switch.cpp - the few D-Bus messages the accessibility switch takes, spoken directly.
#include "pm/x11/a11y/session_switch.h"

#include "pm/x11/diagnostics.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourScheme = "color-scheme";
// A session bus takes what is written in milliseconds; one that does not must not hold the
// program long.
constexpr int kSendTimeoutMs = 2000;
// Nothing the switch asks for comes near this; a message beyond it is skipped unread.
constexpr size_t kLargestMessage = 64 * 1024;
// What D-Bus allows: a message of 128 MiB, an array of 64 MiB. Beyond them the bytes are not
// D-Bus.
constexpr size_t kLargestDBusMessage = size_t{1} << 27;
constexpr size_t kLargestArray = size_t{1} << 26;
// How deep a type may nest: 32 arrays and 32 structures.
constexpr int kDeepestType = 64;
// The authentication's answer fits in one line of this.
constexpr size_t kLongestAuthLine = 512;

enum : uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum : uint8_t { kFieldPath = 1, kFieldInterface = 2, kFieldMember = 3, kFieldReplySerial = 5, kFieldDestination = 6,
                 kFieldSender = 7, kFieldSignature = 8 };
// The type each header field D-Bus defines must have, by its code; 0 for a code it does not define.
constexpr char kFieldTypes[] = {0, 'o', 's', 's', 's', 'u', 's', 's', 'g', 'u'};
constexpr uint8_t kNoAutoStart = 0x2;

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
    void skip(size_t n) {
        if (!ok || size_ - pos < n) ok = false;
        else pos += n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

// The end of the one complete type that starts at `at` in `signature`; npos where none does.
size_t typeEnd(std::string_view signature, size_t at, int depth = 0) {
    if (at >= signature.size() || depth > kDeepestType) return std::string_view::npos;
    switch (signature[at]) {
    case 'y': case 'b': case 'n': case 'q': case 'i': case 'u': case 'x': case 't': case 'd': case 'h':
    case 's': case 'o': case 'g': case 'v':
        return at + 1;
    case 'a':
        if (at + 1 < signature.size() && signature[at + 1] == '{') {  // a dictionary: {key value}
            const size_t key = at + 2;
            if (key >= signature.size() || std::string_view("ybnqiuxtdhsog").find(signature[key]) == std::string_view::npos)
                return std::string_view::npos;
            const size_t value = typeEnd(signature, key + 1, depth + 1);
            return value < signature.size() && signature[value] == '}' ? value + 1 : std::string_view::npos;
        }
        return typeEnd(signature, at + 1, depth + 1);
    case '(': {
        size_t member = at + 1;
        if (member < signature.size() && signature[member] == ')') return std::string_view::npos;  // empty
        while (member < signature.size() && signature[member] != ')') {
            member = typeEnd(signature, member, depth + 1);
            if (member == std::string_view::npos) return member;
        }
        return member < signature.size() ? member + 1 : std::string_view::npos;
    }
    default:
        return std::string_view::npos;
    }
}

// The alignment of a value of the type that starts with `code`.
size_t alignmentOf(char code) {
    switch (code) {
    case 'y': case 'g': case 'v': return 1;
    case 'n': case 'q': return 2;
    case 'x': case 't': case 'd': case '(': case '{': return 8;
    default: return 4;
    }
}

// Reads past one value of the complete type at `at` in `signature` (known to be valid), and
// moves `at` past that type. Clears `reader.ok` when the value does not fit.
void skipValue(Reader& reader, std::string_view signature, size_t& at, int depth) {
    const char code = signature[at];
    if (depth > kDeepestType) {
        reader.ok = false;
        return;
    }
    switch (code) {
    case 's': case 'o': reader.string(); break;
    case 'g': reader.signature(); break;
    case 'v': {
        const std::string inner = reader.signature();
        size_t innerAt = 0;
        if (!reader.ok || inner.empty() || typeEnd(inner, 0) != inner.size()) reader.ok = false;
        else skipValue(reader, inner, innerAt, depth + 1);
        break;
    }
    case 'a': {
        const uint32_t length = reader.u32();
        const size_t element = at + 1;
        if (length > kLargestArray) reader.ok = false;
        reader.align(alignmentOf(signature[element]));
        reader.skip(length);  // the elements need not be read one by one: only passed
        at = typeEnd(signature, element, depth + 1);
        return;
    }
    case '(': case '{': {
        reader.align(8);
        const char close = code == '(' ? ')' : '}';
        ++at;
        while (reader.ok && signature[at] != close) skipValue(reader, signature, at, depth + 1);
        break;
    }
    default:
        reader.align(alignmentOf(code));  // a fixed type: as long as it is aligned
        reader.skip(alignmentOf(code));
        break;
    }
    ++at;
}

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
            if (::poll(&out, 1, kSendTimeoutMs) <= 0) return false;
            continue;
        }
        if (sent <= 0) return false;
        p += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The EXTERNAL authentication (the server knows who we are from the socket), and the start of
// the messages after it: sent at once, the answer read with the first messages.
std::string authentication() {
    const std::string uid = std::to_string(getuid());
    std::string hex;
    for (const char c : uid) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\nBEGIN\r\n";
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

SessionSwitch::Parsed SessionSwitch::parse(const std::vector<uint8_t>& bytes, Message& message) {
    if (bytes.size() < 16) return {};
    if (bytes[0] != 'l' && bytes[0] != 'B') return {Parsed::Broken, 0, "an unknown byte order"};
    if (bytes[3] != 1) return {Parsed::Broken, 0, "a protocol version other than 1"};
    const bool bigEndian = bytes[0] == 'B';
    Reader fixed(bytes.data(), 16, bigEndian);
    fixed.pos = 4;
    const uint32_t bodyLength = fixed.u32();
    fixed.u32();  // the serial: nothing is ever answered to the bus
    const uint32_t fieldsLength = fixed.u32();
    // Every sum below stays within 32 bits: the header fields are at most kLargestArray long.
    if (fieldsLength > kLargestArray) return {Parsed::Broken, 0, "header fields longer than D-Bus allows"};
    const size_t bodyStart = (16 + size_t{fieldsLength} + 7) / 8 * 8;
    if (bodyLength > kLargestDBusMessage - bodyStart) return {Parsed::Broken, 0, "a message longer than D-Bus allows"};
    const size_t total = bodyStart + bodyLength;
    if (total > kLargestMessage) return {Parsed::Skip, total, "a message larger than the switch reads"};
    if (bytes.size() < total) return {};

    message = Message{};
    message.type = bytes[1];
    message.bigEndian = bigEndian;
    const size_t fieldsEnd = 16 + size_t{fieldsLength};
    Reader fields(bytes.data(), fieldsEnd, bigEndian);
    fields.pos = 16;
    while (fields.ok && fields.pos < fieldsEnd) {
        if (!fields.align(8)) break;
        const uint8_t code = fields.byte();
        const std::string type = fields.signature();
        if (!fields.ok || typeEnd(type, 0) != type.size()) return {Parsed::Skip, total, "a header field of no one type"};
        const char known = code < std::size(kFieldTypes) ? kFieldTypes[code] : 0;
        if (code == 0 || (known && type != std::string_view(&known, 1)))
            return {Parsed::Skip, total, "a header field of the wrong type"};
        if (code == kFieldReplySerial) {
            message.replySerial = fields.u32();
        } else if (code == kFieldMember) {
            message.member = fields.string();
        } else if (code == kFieldInterface) {
            message.interface = fields.string();
        } else if (code == kFieldSender) {
            message.sender = fields.string();
        } else if (code == kFieldSignature) {
            message.signature = fields.signature();
        } else {  // read by the type it says it has, whatever it is: unknown fields are ignored
            size_t at = 0;
            skipValue(fields, type, at, 0);
        }
    }
    if (!fields.ok || fields.pos != fieldsEnd) return {Parsed::Skip, total, "header fields that overrun their array"};
    message.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                        bytes.begin() + static_cast<std::ptrdiff_t>(total));
    return {Parsed::Whole, total, ""};
}

std::unique_ptr<SessionSwitch> SessionSwitch::open() {
    const int fd = connectSessionBus();
    if (fd < 0) return nullptr;
    std::unique_ptr<SessionSwitch> bus{new SessionSwitch(fd)};
    // Everything is sent at once and nothing waited for: the bus may never answer, and the
    // program's window must not wait for it. The answers are read as they come (process()).
    // The authentication and the messages after it are pipelined, as sd-bus does.
    if (!bus->send(authentication())) return nullptr;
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
    // The colour scheme: its change watched before it is read. The portal is started by the bus
    // when it is not running yet, as toolkits have it started.
    bus->call(kBus, kBusPath, kBus, "AddMatch",
              {std::string("type='signal',sender='") + kPortal + "',path='" + kPortalPath + "',interface='" +
               kPortalSettings + "',member='SettingChanged',arg0='" + kAppearance + "',arg1='" + kColourScheme + "'"});
    bus->askColourScheme(false);
    if (bus->fd_ < 0) return nullptr;
    return bus;
}

SessionSwitch::~SessionSwitch() {
    if (fd_ >= 0) ::close(fd_);
}

bool SessionSwitch::send(const std::string& bytes) {
    if (fd_ >= 0 && !sendAll(fd_, bytes.data(), bytes.size())) giveUp("the session bus takes nothing more");
    return fd_ >= 0;
}

uint32_t SessionSwitch::call(const char* destination, const char* path, const char* interface, const char* member,
                             const std::vector<std::string>& arguments, bool startService) {
    const uint32_t serial = ++serial_;
    const auto bytes = methodCall(serial, destination, path, interface, member, arguments, startService);
    send(std::string(bytes.begin(), bytes.end()));
    return serial;
}

void SessionSwitch::giveUp(const char* why) {
    debugLine("accessibility: %s; the switch is no longer read", why);
    ::close(fd_);
    fd_ = -1;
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

bool SessionSwitch::awaited(uint32_t serial) const {
    return serial == askingEnabled_ || serial == askingScreenReader_ || serial == askingAddress_ ||
           serial == askingScheme_;
}

void SessionSwitch::askColourScheme(bool older) {
    askingOlderRead_ = older;
    askingScheme_ = call(kPortal, kPortalPath, kPortalSettings, older ? "Read" : "ReadOne", {kAppearance, kColourScheme},
                         true);
}

void SessionSwitch::readColourScheme() {
    if (!askingScheme_ || !replies_.count(*askingScheme_)) return;
    const Message reply = std::move(replies_[*askingScheme_]);
    replies_.erase(*askingScheme_);
    askingScheme_.reset();
    if (reply.type == kError) {
        // A portal older than ReadOne is asked with Read; one that knows neither (or none runs)
        // leaves the choice to the theme's name.
        if (!askingOlderRead_) askColourScheme(true);
        return;
    }
    const auto scheme = colourSchemeIn(reply);
    if (!scheme) return debugLine("colour scheme: the portal's answer is not one");
    portalOwner_ = reply.sender;
    colourScheme_ = scheme;
    debugLine("colour scheme: the portal says %u", *scheme);
}

std::optional<uint32_t> SessionSwitch::colourSchemeIn(const Message& message) {
    Reader body(message.body.data(), message.body.size(), message.bigEndian);
    if (message.type == kSignal) {
        if (message.member != "SettingChanged" || message.interface != kPortalSettings || message.signature != "ssv" ||
            body.string() != kAppearance || body.string() != kColourScheme || !body.ok)
            return std::nullopt;
    } else if (message.type != kMethodReturn || message.signature != "v") {
        return std::nullopt;
    }
    // ReadOne's variant holds the value; Read's holds one more variant around it.
    for (int variants = 0; variants < 2; ++variants) {
        const std::string type = body.signature();
        if (!body.ok) return std::nullopt;
        if (type == "u") {
            const uint32_t value = body.u32();
            return body.ok ? std::optional<uint32_t>{value} : std::nullopt;
        }
        if (type != "v") return std::nullopt;
    }
    return std::nullopt;
}

void SessionSwitch::receive() {
    if (fd_ < 0) return;
    for (;;) {
        uint8_t buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) return giveUp("the session bus closed the connection");
        input_.insert(input_.end(), buffer, buffer + got);
    }
    if (authenticating_) {  // the answer to the authentication: one line before the messages
        constexpr std::string_view kLineEnd = "\r\n";
        const auto end = std::search(input_.begin(), input_.end(), kLineEnd.begin(), kLineEnd.end());
        if (end == input_.end()) {
            if (input_.size() > kLongestAuthLine) giveUp("the session bus answered no authentication");
            return;
        }
        if (std::string_view(reinterpret_cast<const char*>(input_.data()), input_.size()).rfind("OK ", 0) != 0)
            return giveUp("the session bus refused the authentication");
        input_.erase(input_.begin(), end + 2);
        authenticating_ = false;
    }
    for (;;) {
        const size_t skipping = std::min(toSkip_, input_.size());  // the rest of a message skipped
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(skipping));
        toSkip_ -= skipping;
        if (toSkip_ > 0) return;
        Message message;
        const Parsed parsed = parse(input_, message);
        if (parsed.kind == Parsed::More) return;
        if (parsed.kind == Parsed::Broken) {  // where the next message starts cannot be known
            return giveUp((std::string("the session bus sent what is not D-Bus: ") + parsed.why).c_str());
        }
        if (parsed.kind == Parsed::Skip) {
            debugLine("accessibility: a message from the session bus skipped: %s", parsed.why);
            toSkip_ = parsed.length;
            continue;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(parsed.length));
        if (message.type == kSignal && (message.member == "PropertiesChanged" || message.member == "NameOwnerChanged")) {
            changed_ = true;
        } else if (const auto scheme = message.type == kSignal ? colourSchemeIn(message) : std::nullopt) {
            // Taken from the portal that answered; from anyone else (a portal started again, or
            // a program posing as one) it only makes the portal be asked again.
            if (!portalOwner_.empty() && message.sender == portalOwner_) {
                colourScheme_ = scheme;
                debugLine("colour scheme: the portal tells of a change to %u", *scheme);
            } else if (!askingScheme_) {
                askColourScheme(false);
            }
        } else if ((message.type == kMethodReturn || message.type == kError) && awaited(message.replySerial)) {
            replies_[message.replySerial] = std::move(message);
        }
    }
}

bool SessionSwitch::process() {
    receive();
    readColourScheme();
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
    replies_.erase(*askingEnabled_);
    replies_.erase(*askingScreenReader_);
    askingEnabled_.reset();
    askingScreenReader_.reset();
    if (changed_) askSwitch();  // changed again while being read
    const bool flipped = on != on_;
    on_ = on;
    return flipped;
}

void SessionSwitch::askAccessibilityBusAddress() {
    if (!askingAddress_) askingAddress_ = call(kLauncher, kLauncherPath, kLauncher, "GetAddress", {});
}

std::optional<std::string> SessionSwitch::accessibilityBusAddress() {
    if (!askingAddress_ || !replies_.count(*askingAddress_)) return std::nullopt;
    const Message reply = std::move(replies_[*askingAddress_]);
    replies_.erase(*askingAddress_);
    askingAddress_.reset();
    std::string address;
    if (reply.type == kMethodReturn && reply.signature == "s") {
        Reader body(reply.body.data(), reply.body.size(), reply.bigEndian);
        address = body.string();
        if (!body.ok) address.clear();
    }
    return address;
}

}  // namespace pm::x11::a11y
