// xsettings.cpp - the XSETTINGS wire format: a header (byte order, serial, count) and then
// each setting (type, name, serial, value), every field padded to four bytes.
#include "pm/x11/xsettings.h"

namespace pm::x11 {
namespace {

constexpr uint8_t kInteger = 0, kString = 1, kColour = 2;
constexpr uint8_t kLeastSignificantFirst = 0, kMostSignificantFirst = 1;
// More settings than any manager publishes; a count beyond it is not believed.
constexpr uint32_t kMostSettings = 100000;

class Reader {
public:
    Reader(std::span<const uint8_t> data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    bool skip(size_t n) {
        if (n > data_.size() - at_) return false;
        at_ += n;
        return true;
    }
    std::optional<uint8_t> byte() {
        if (at_ >= data_.size()) return std::nullopt;
        return data_[at_++];
    }
    std::optional<uint32_t> word(size_t bytes) {
        if (bytes > data_.size() - at_) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const uint32_t b = data_[at_ + (bigEndian_ ? i : bytes - 1 - i)];
            value = (value << 8) | b;
        }
        at_ += bytes;
        return value;
    }
    std::optional<std::string> text(size_t length) {
        if (length > data_.size() - at_) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(data_.data() + at_), length);
        at_ += length;
        return skip(padding(length)) ? std::optional<std::string>(std::move(s)) : std::nullopt;
    }
    static size_t padding(size_t length) { return (4 - length % 4) % 4; }

private:
    std::span<const uint8_t> data_;
    bool bigEndian_;
    size_t at_ = 0;
};

}  // namespace

std::optional<IntegerSettings> parseXSettings(std::span<const uint8_t> data, StringSettings* strings) {
    if (data.empty() || (data[0] != kLeastSignificantFirst && data[0] != kMostSignificantFirst)) return std::nullopt;
    Reader in(data, data[0] == kMostSignificantFirst);
    in.skip(4);  // byte order and three unused bytes
    const auto serial = in.word(4);
    const auto count = in.word(4);
    if (!serial || !count || *count > kMostSettings) return std::nullopt;
    IntegerSettings settings;
    StringSettings texts;  // handed out only when the whole property reads
    for (uint32_t i = 0; i < *count; ++i) {
        const auto type = in.byte();
        if (!type || !in.skip(1)) return std::nullopt;
        const auto nameLength = in.word(2);
        if (!nameLength) return std::nullopt;
        auto name = in.text(*nameLength);
        if (!name || !in.word(4)) return std::nullopt;  // the setting's last-change serial
        switch (*type) {
        case kInteger: {
            const auto value = in.word(4);
            if (!value) return std::nullopt;
            settings.insert_or_assign(std::move(*name), static_cast<int32_t>(*value));
            break;
        }
        case kString: {
            const auto length = in.word(4);
            if (!length) return std::nullopt;
            auto value = in.text(*length);
            if (!value) return std::nullopt;
            texts.insert_or_assign(std::move(*name), std::move(*value));
            break;
        }
        case kColour:
            if (!in.skip(8)) return std::nullopt;  // red, green, blue, alpha: 16 bits each
            break;
        default:
            return std::nullopt;
        }
    }
    if (strings) *strings = std::move(texts);
    return settings;
}

}  // namespace pm::x11
