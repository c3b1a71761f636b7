// xsettings_bytes.h - an XSETTINGS property as a settings manager writes it, built field by
// field, for the tests that read one (parsed alone, or owned on a test's server).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

// An XSETTINGS property built field by field, in either byte order.
class SettingsBytes {
public:
    explicit SettingsBytes(bool bigEndian = false) : big_(bigEndian) {
        bytes_ = {static_cast<uint8_t>(big_ ? 1 : 0), 0, 0, 0};
        word(7);  // serial
        word(0);  // count, set by count()
    }
    SettingsBytes& integer(const std::string& name, int32_t value) {
        head(0, name);
        word(static_cast<uint32_t>(value));
        return count();
    }
    SettingsBytes& string(const std::string& name, const std::string& value) {
        head(1, name);
        word(static_cast<uint32_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        pad();
        return count();
    }
    SettingsBytes& colour(const std::string& name) {
        head(2, name);
        bytes_.insert(bytes_.end(), 8, 0x7F);
        return count();
    }
    std::vector<uint8_t> bytes() const { return bytes_; }
    void setCount(uint32_t n) { put(8, n); }

private:
    void head(uint8_t type, const std::string& name) {
        bytes_.push_back(type);
        bytes_.push_back(0);
        const auto n = static_cast<uint16_t>(name.size());
        if (big_) bytes_.insert(bytes_.end(), {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        else bytes_.insert(bytes_.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        bytes_.insert(bytes_.end(), name.begin(), name.end());
        pad();
        word(3);  // last changed at serial 3
    }
    void pad() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    void word(uint32_t v) {
        bytes_.resize(bytes_.size() + 4);
        put(bytes_.size() - 4, v);
    }
    void put(size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * (big_ ? 3 - i : i)));
    }
    SettingsBytes& count() {
        setCount(++settings_);
        return *this;
    }
    bool big_;
    uint32_t settings_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace xtest
