// session_switch.h - the desktop's accessibility switch (org.a11y.Status), read on the session
// bus without a D-Bus library.
//
// Most people never use a screen reader: for them the program loads nothing and joins no
// accessibility bus. Loading any D-Bus library costs about a megabyte of memory, measured, so
// the switch is read by speaking the few D-Bus messages it takes directly: a connection, two
// property reads, the launcher's address, and the two signals that tell of a change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::x11::a11y {

class SessionSwitch {
public:
    // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), starts
    // watching the switch and reads it. nullptr when there is no session bus to reach.
    static std::unique_ptr<SessionSwitch> open();
    ~SessionSwitch();
    SessionSwitch(const SessionSwitch&) = delete;
    SessionSwitch& operator=(const SessionSwitch&) = delete;

    int fd() const { return fd_; }
    // Whether accessibility or a screen reader is on, as last read.
    bool on() const { return on_; }
    // Reads what the bus sent; true when the switch was read afresh and changed.
    bool process();
    // The accessibility bus's address, asked of the launcher; empty when it does not answer.
    std::string accessibilityBusAddress();

    // A message as it comes from the bus: what the switch needs of it.
    struct Message {
        uint8_t type = 0;  // 1 call, 2 reply, 3 error, 4 signal
        uint32_t replySerial = 0;
        std::string member;
        std::string signature;
        std::vector<uint8_t> body;
        bool bigEndian = false;
    };
    // The first whole message in `bytes`: its length in bytes, or 0 when more bytes are needed;
    // nullopt when the bytes are not D-Bus (the connection is then given up).
    static std::optional<size_t> parse(const std::vector<uint8_t>& bytes, Message& message);
    // A method call with string arguments, ready to send.
    static std::vector<uint8_t> methodCall(uint32_t serial, const char* destination, const char* path,
                                           const char* interface, const char* member,
                                           const std::vector<std::string>& arguments, bool startService);

private:
    explicit SessionSwitch(int fd) : fd_(fd) {}
    uint32_t call(const char* destination, const char* path, const char* interface, const char* member,
                  const std::vector<std::string>& arguments, bool startService = false);
    void askSwitch();
    // Reads and sorts what is there; with `timeoutMs`, waits that long for something first.
    // False when the connection failed.
    bool receive(int timeoutMs);
    // Waits (bounded) until the reply to `serial` came.
    const Message* awaitReply(uint32_t serial);

    int fd_ = -1;
    uint32_t serial_ = 0;
    std::vector<uint8_t> input_;
    std::map<uint32_t, Message> replies_;
    bool changed_ = false;  // a change was told since the switch was last asked for
    std::optional<uint32_t> askingEnabled_, askingScreenReader_;
    bool on_ = false;
};

}  // namespace pm::x11::a11y
