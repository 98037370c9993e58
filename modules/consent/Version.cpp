/*
 * Converts versions from and to dotted text, with -1 marking a part that is absent.
 */
#include "modules/consent/Version.h"

#include <charconv>

namespace QModules::UserConsent {

std::optional<Version> Version::Parse(std::string_view text) {
    // Build and revision start as absent: "14.5" ends as {14, 5, -1, -1}, while "14.5.0" has a
    // build of 0.
    int parts[4] = {0, 0, -1, -1};
    int count = 0;
    size_t pos = 0;
    while (true) {
        if (count == 4) return std::nullopt;
        size_t dot = text.find('.', pos);
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        int value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be a number: "14." fails on its empty last part, "5x" on the
        // leftover character, and "-1" on its sign.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0) return std::nullopt;
        parts[count++] = value;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    if (count < 2) return std::nullopt;
    return Version{parts[0], parts[1], parts[2], parts[3]};
}

std::string Version::ToString() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (build >= 0) text += "." + std::to_string(build);
    if (build >= 0 && revision >= 0) text += "." + std::to_string(revision);
    return text;
}

}  // namespace QModules::UserConsent
