/*
 * Converts the module's two enumerations to text and parses progression events back from it.
 * Parsing trims the text, then takes it either as one decimal number or as a comma-separated list
 * of names looked up in the same table that ProgressionEventName uses.
 */
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "modules/analytics/core/EProgressionEvent.h"
#include "modules/analytics/core/ETrackingEndpoint.h"

namespace QModules::Analytics {

std::string EndpointName(ETrackingEndpoint endPoint) {
    switch (endPoint) {
        case ETrackingEndpoint::AMPLITUDE: return "AMPLITUDE";
        case ETrackingEndpoint::FIREBASE: return "FIREBASE";
        case ETrackingEndpoint::ADJUST: return "ADJUST";
    }
    // Reached when the value names no member, as a number from a stored queue may; 1 becomes "1".
    return std::to_string(int(endPoint));
}

namespace {

// Both directions search this table, so a new member has to be added here to be named or parsed.
constexpr std::array<std::pair<std::string_view, EProgressionEvent>, 3> PROGRESSION_MEMBERS{{
    {"D3PROGRESSION_TOP_5", EProgressionEvent::D3PROGRESSION_TOP_5},
    {"D3PROGRESSION_TOP_20", EProgressionEvent::D3PROGRESSION_TOP_20},
    {"D3PROGRESSION_TOP_50", EProgressionEvent::D3PROGRESSION_TOP_50},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text and is valid only as long as that text; blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string_view ProgressionEventName(EProgressionEvent progressionEvent) {
    for (const auto& [name, value] : PROGRESSION_MEMBERS)
        if (value == progressionEvent) return name;
    // A value without a member, such as a combination of several, gives an empty name.
    return {};
}

std::optional<int> ParseProgressionEvent(std::string_view text) {
    std::string_view whole = Trim(text);
    if (whole.empty()) return std::nullopt;
    char first = whole.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
        // std::from_chars accepts a minus sign but no plus sign.
        if (first == '+') whole.remove_prefix(1);
        int32_t number = 0;
        auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), number);
        // The whole text must be consumed, so "3005x" is refused, as is a number beyond 32 bits.
        if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
        return number;
    }
    int combined = 0;
    while (true) {
        size_t comma = whole.find(',');
        // Without a comma, substr takes the rest of the text. An empty part, as after a trailing
        // comma, matches no name and fails the whole parse.
        std::string_view part = Trim(whole.substr(0, comma));
        bool found = false;
        for (const auto& [name, value] : PROGRESSION_MEMBERS) {
            if (part == name) {
                // Names combine bit by bit, not by sum: the members for 5 and 20 give 3005 | 3020
                // = 3069.
                combined |= int(value);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        if (comma == std::string_view::npos) return combined;
        whole.remove_prefix(comma + 1);
    }
}

}  // namespace QModules::Analytics
