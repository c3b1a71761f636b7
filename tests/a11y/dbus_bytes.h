// dbus_bytes.h - D-Bus messages written plainly by the tests, byte by byte, to hand the
// accessibility switch's reader and to answer it as a bus would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbustest {

// D-Bus marshalling written plainly, in either byte order, to hand the reader.
struct Bytes {
    bool big = false;
    std::vector<uint8_t> b;
    void pad(size_t n) {
        while (b.size() % n) b.push_back(0);
    }
    void u32(uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
};

struct Field {
    uint8_t code;
    char type;  // 'u', 's' or 'g'; 'r' for a field given as its signature and raw value
    std::string text;  // the value of 's' and 'g'; the signature of 'r'
    uint32_t number = 0;
    std::vector<uint8_t> raw = {};  // the value of 'r', written after the padding its type asks
};

// Where a value of the type starting with `code` starts: a multiple of this.
inline size_t alignmentOf(char code) {
    const std::string_view one = "ygv", two = "nq", eight = "xtd({";
    return one.find(code) != one.npos ? 1 : two.find(code) != two.npos ? 2 : eight.find(code) != eight.npos ? 8 : 4;
}

inline std::vector<uint8_t> message(uint8_t type, const std::vector<Field>& fields, const std::vector<uint8_t>& body,
                             bool big = false, uint8_t version = 1) {
    Bytes f{big, {}};
    for (const Field& field : fields) {
        f.pad(8);
        f.b.push_back(field.code);
        if (field.type == 'r') {
            f.b.push_back(static_cast<uint8_t>(field.text.size()));
            f.text(field.text);
            f.pad(alignmentOf(field.text.empty() ? 'y' : field.text[0]));
            f.b.insert(f.b.end(), field.raw.begin(), field.raw.end());
            continue;
        }
        f.b.push_back(1);
        f.text(std::string(1, field.type));
        if (field.type == 'u') {
            f.u32(field.number);
        } else if (field.type == 'g') {
            f.b.push_back(static_cast<uint8_t>(field.text.size()));
            f.text(field.text);
        } else {
            f.u32(static_cast<uint32_t>(field.text.size()));
            f.text(field.text);
        }
    }
    Bytes m{big, {static_cast<uint8_t>(big ? 'B' : 'l'), type, 0, version}};
    m.u32(static_cast<uint32_t>(body.size()));
    m.u32(1);
    m.u32(static_cast<uint32_t>(f.b.size()));
    m.b.insert(m.b.end(), f.b.begin(), f.b.end());
    m.pad(8);
    m.b.insert(m.b.end(), body.begin(), body.end());
    return m.b;
}

// The answer to a Get of a boolean property: a variant holding "b" and the value.
inline std::vector<uint8_t> booleanReply(uint32_t replySerial, bool value, bool big = false) {
    Bytes body{big, {1, 'b', 0}};
    body.u32(value);
    return message(2, {{5, 'u', "", replySerial}, {7, 's', ":1.2"}, {8, 'g', "v"}}, body.b, big);
}

// The desktop portal's colour scheme as it sends it: `variants` variants around a "u" (one for
// ReadOne's answer, two for Read's), or a SettingChanged signal's "ssv" body.
inline std::vector<uint8_t> schemeValue(uint32_t value, int variants, bool big = false) {
    Bytes body{big, {}};
    for (int i = 1; i < variants; ++i) body.b.insert(body.b.end(), {1, 'v', 0});
    body.b.insert(body.b.end(), {1, 'u', 0});
    body.u32(value);
    return body.b;
}
inline std::vector<uint8_t> schemeReply(uint32_t replySerial, uint32_t value, int variants = 1,
                                        const std::string& sender = ":1.5", bool big = false) {
    return message(2, {{5, 'u', "", replySerial}, {7, 's', sender}, {8, 'g', "v"}}, schemeValue(value, variants, big), big);
}
inline std::vector<uint8_t> settingChanged(const std::string& nameSpace, const std::string& key, uint32_t value,
                                           const std::string& sender = ":1.5", bool big = false) {
    Bytes body{big, {}};
    for (const std::string& text : {nameSpace, key}) {
        body.u32(static_cast<uint32_t>(text.size()));
        body.text(text);
    }
    body.b.insert(body.b.end(), {1, 'u', 0});
    body.u32(value);
    return message(4, {{2, 's', "org.freedesktop.portal.Settings"},
                       {3, 's', "SettingChanged"}, {7, 's', sender}, {8, 'g', "ssv"}},
                   body.b, big);
}

}  // namespace dbustest
