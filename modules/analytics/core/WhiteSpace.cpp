/*
 * Decides whether a UTF-8 text is blank by decoding it one code point at a time and stopping at
 * the first one that is malformed or not white space.
 */
#include "modules/analytics/core/WhiteSpace.h"

#include <cstddef>

namespace QModules::Analytics {

namespace {

// Decodes the UTF-8 sequence at `text[i]`; false (nothing decoded) for a malformed one.
bool DecodeAt(std::string_view text, size_t& i, char32_t& codePoint) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Bytes 0x80 to 0xC1 give 0: continuation bytes cannot lead, and 0xC0 and 0xC1 could only
    // begin overlong forms.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, to refuse a value that a shorter sequence could hold: E0 80 A0 decodes to
    // 0x20, below 0x800, so it does not pass for a space.
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SMALLEST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    codePoint = value;
    i += length;
    return true;
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool IsNullOrWhiteSpace(std::string_view utf8) {
    size_t i = 0;
    // Ends because each pass either advances i or returns.
    while (i < utf8.size()) {
        char32_t codePoint = 0;
        if (!DecodeAt(utf8, i, codePoint) || !IsWhiteSpace(codePoint)) return false;
    }
    return true;
}

}  // namespace QModules::Analytics
