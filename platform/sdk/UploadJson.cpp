/*
 * Appends JSON text to the end of a caller's buffer without clearing it, so a record can be put
 * together from several calls. AppendObject writes the braces, keys and commas and leaves each
 * value to AppendValue, which picks the form by the kind held.
 */
#include "platform/sdk/UploadJson.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace Engine::UploadJson {

void AppendInteger(std::string& out, int64_t value) {
    fmt::format_int text(value);
    out.append(text.data(), text.size());
}

// JSON has no spelling for NaN or infinity, hence null.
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
            // Bool needs its own branch ahead of the last one, which would write it as 1 or 0;
            // only the two integer kinds get that far.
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

// An empty map gives {}; entries a = 1 and b = true give {"a":1,"b":true}.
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
