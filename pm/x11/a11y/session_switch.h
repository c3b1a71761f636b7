// session_switch.h - the desktop's accessibility switch (org.a11y.Status), and its colour-scheme
// preference (the desktop portal's org.freedesktop.appearance color-scheme), read on the session
// bus without a D-Bus library.
//
// Most people never use a screen reader: for them the program loads nothing and joins no
// accessibility bus. Loading any D-Bus library costs about a megabyte of memory, measured, so
// the switch is read by speaking the few D-Bus messages it takes directly: a connection, two
// property reads, the launcher's address, and the two signals that tell of a change. The
// colour scheme travels on the same connection: one read of the portal's setting and the
// signal that tells of its change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pm::x11::a11y {

class SessionSwitch {
public:
    // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), and
    // sends what watches the switch and reads it, waiting for no answer: the answers are taken
    // by process() as they come. nullptr when there is no session bus to reach.
    static std::unique_ptr<SessionSwitch> open();
    ~SessionSwitch();
    SessionSwitch(const SessionSwitch&) = delete;
    SessionSwitch& operator=(const SessionSwitch&) = delete;

    int fd() const { return fd_; }
    // Whether accessibility or a screen reader is on, as last read (off until the bus answers).
    bool on() const { return on_; }
    // Reads what the bus sent, without waiting; true when the switch was read afresh and changed.
    bool process();
    // Asks the launcher for the accessibility bus's address (once while the answer is out).
    void askAccessibilityBusAddress();
    // The launcher's answer, once process() has read it: the address, empty when the launcher
    // answered with an error; nullopt while no answer has come.
    std::optional<std::string> accessibilityBusAddress();
    // The portal's colour-scheme preference (0 none, 1 prefer dark, 2 prefer light), once after
    // each time it was read afresh, by process(); nullopt otherwise. Until the portal answers
    // (or where none runs) nothing is ever returned.
    std::optional<uint32_t> takeColourScheme() { return std::exchange(colourScheme_, std::nullopt); }

    // A message as it comes from the bus: what the switch needs of it.
    struct Message {
        uint8_t type = 0;  // 1 call, 2 reply, 3 error, 4 signal
        uint32_t replySerial = 0;
        std::string member;
        std::string interface;
        std::string sender;  // the unique name the bus says sent it
        std::string signature;
        std::vector<uint8_t> body;
        bool bigEndian = false;
    };
    // What the front of a connection's bytes holds.
    struct Parsed {
        enum Kind : uint8_t {
            More,    // not a whole message yet
            Whole,   // a message, read into `message`, `length` bytes long
            Skip,    // a message not to be read (too large, or malformed inside sound framing):
                     // the next one starts `length` bytes on, whether they are all here or not
            Broken,  // not D-Bus: where the next message starts cannot be known
        } kind = More;
        size_t length = 0;
        const char* why = "";  // Skip and Broken: what is wrong, for the diagnostic line
    };
    // Reads the first message in `bytes` as the D-Bus wire format says: unknown header fields
    // are passed by their type, whatever it is; a known one of the wrong type refuses the
    // message.
    static Parsed parse(const std::vector<uint8_t>& bytes, Message& message);
    // The colour scheme a message of the portal carries: the answer to ReadOne (a variant of
    // "u"), to the older Read (a variant in a variant), or a SettingChanged signal of
    // org.freedesktop.appearance's color-scheme. nullopt for anything else or anything malformed.
    static std::optional<uint32_t> colourSchemeIn(const Message& message);
    // A method call with string arguments, ready to send.
    static std::vector<uint8_t> methodCall(uint32_t serial, const char* destination, const char* path,
                                           const char* interface, const char* member,
                                           const std::vector<std::string>& arguments, bool startService);

private:
    explicit SessionSwitch(int fd) : fd_(fd) {}
    bool send(const std::string& bytes);
    uint32_t call(const char* destination, const char* path, const char* interface, const char* member,
                  const std::vector<std::string>& arguments, bool startService = false);
    void askSwitch();
    // Reads the portal's colour scheme with ReadOne, or with Read where the portal is older.
    void askColourScheme(bool older);
    // Takes the portal's answer, when it came.
    void readColourScheme();
    // Reads and sorts what is there, without waiting.
    void receive();
    // Closes the connection for good, with a diagnostic line saying why.
    void giveUp(const char* why);
    // Whether a reply to `serial` is one still awaited.
    bool awaited(uint32_t serial) const;

    int fd_ = -1;
    uint32_t serial_ = 0;
    std::vector<uint8_t> input_;
    bool authenticating_ = true;  // the authentication's answer not read yet
    size_t toSkip_ = 0;           // bytes of a skipped message still to come
    std::map<uint32_t, Message> replies_;
    bool changed_ = false;  // a change was told since the switch was last asked for
    std::optional<uint32_t> askingEnabled_, askingScreenReader_, askingAddress_, askingScheme_;
    bool on_ = false;
    bool askingOlderRead_ = false;       // askingScheme_ is a Read, not a ReadOne
    std::string portalOwner_;            // the unique name that answered for the portal
    std::optional<uint32_t> colourScheme_;  // read afresh and not taken yet
};

}  // namespace pm::x11::a11y
