#pragma once
// A dotted version number, major.minor[.build[.revision]], ordered like the system's version
// type: a missing part sorts before any present one (14.5 < 14.5.0 < 14.5.1 < 15.0).

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace QModules::UserConsent {

struct Version {
    int major = 0;
    int minor = 0;
    int build = -1;
    int revision = -1;

    // Null unless the text is two to four non-negative numbers separated by dots.
    static std::optional<Version> Parse(std::string_view text);
    std::string ToString() const;

    auto operator<=>(const Version&) const = default;
};

}  // namespace QModules::UserConsent
