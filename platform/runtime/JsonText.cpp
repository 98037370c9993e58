#include "platform/runtime/JsonText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Engine {

namespace {

constexpr std::string_view HEX = "0123456789abcdef";

// Bytes a JSON string cannot hold as they are: controls, quote, backslash, and non-ASCII (checked
// as UTF-8).
constexpr auto NEEDS_CARE = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[size_t(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return table;
}();

// Length of the valid UTF-8 sequence at `text[i]`, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char second = byte(i + 1);
    if (c == 0xE0 && second < 0xA0) return 0;  // overlong
    if (c == 0xED && second > 0x9F) return 0;  // surrogate
    if (c == 0xF0 && second < 0x90) return 0;  // overlong
    if (c == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
    return length;
}

// Any byte in the eight that needs care? (Word-at-a-time test; a hit may be reported late in
// the word, never missed, so the caller finds the exact byte itself.)
bool AnyNeedsCare(uint64_t x) {
    constexpr uint64_t ONES = 0x0101'0101'0101'0101ull;
    constexpr uint64_t HIGH = 0x8080'8080'8080'8080ull;
    auto zeroByte = [](uint64_t v) { return (v - ONES) & ~v & HIGH; };
    uint64_t below20 = (x - ONES * 0x20) & ~x & HIGH;
    return ((x & HIGH) | below20 | zeroByte(x ^ (ONES * '"')) | zeroByte(x ^ (ONES * '\\'))) != 0;
}

// The end of the run of plain bytes starting at `from`.
size_t PlainRunEnd(std::string_view text, size_t from) {
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (AnyNeedsCare(word)) break;
    }
    while (i < text.size() && !NEEDS_CARE[static_cast<unsigned char>(text[i])]) ++i;
    return i;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        // Plain runs go in one append: records are saved before every sent event.
        size_t run = PlainRunEnd(text, i);
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Invalid UTF-8 would make the whole stored text unreadable; it becomes U+FFFD.
            size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 15];
        }
        ++i;
    }
    out += '"';
}

}  // namespace Engine
