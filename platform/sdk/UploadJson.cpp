#include "platform/sdk/UploadJson.h"

#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace Engine::UploadJson {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char second = byte(i + 1);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return length;
}

// Printable ASCII other than the quote and the backslash: copied as it is.
constexpr auto PLAIN = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

}  // namespace

void AppendString(std::string& out, std::string_view text) {
    out += '"';
    size_t plainFrom = 0;
    auto flushPlain = [&](size_t upTo) { out.append(text.data() + plainFrom, upTo - plainFrom); };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (PLAIN[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            size_t length = Utf8Length(text, i);
            if (length > 0) {
                i += length;
                continue;
            }
            flushPlain(i);
            out += "\xEF\xBF\xBD";
            plainFrom = ++i;
            continue;
        }
        flushPlain(i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
        }
        plainFrom = ++i;
    }
    flushPlain(text.size());
    out += '"';
}

void AppendInteger(std::string& out, int64_t value) {
    fmt::format_int text(value);
    out.append(text.data(), text.size());
}

void AppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    fmt::format_to(std::back_inserter(out), "{}", value);
}

void AppendValue(std::string& out, const AnyValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) out += "null";
            else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>) AppendString(out, v);
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // A float keeps its own shortest form (0.1f is 0.1, not 0.10000000149011612).
                if (!std::isfinite(v)) out += "null";
                else fmt::format_to(std::back_inserter(out), "{}", v);
            }
            else AppendInteger(out, int64_t(v));
        },
        value.Raw());
}

void AppendObject(std::string& out, const ValueDictionary& map) {
    out += '{';
    bool first = true;
    for (const auto& entry : map) {
        if (!first) out += ',';
        first = false;
        AppendString(out, entry.key);
        out += ':';
        AppendValue(out, entry.value);
    }
    out += '}';
}

}  // namespace Engine::UploadJson
