#include "apps/knockoff/NumberOption.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace NumberOption {

namespace {

// Longer runs than this are no test or tool run, and a float still holds them exactly enough.
constexpr double MAX_SECONDS = 1e9;

// The whole text as a number: false when it is none (letters, trailing text, "nan"). A number
// too large for a double is one, and reads as infinite: it is out of every range.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && !std::isnan(value);
}

// The whole text as decimal digits (with a sign), as the option's conversion reads it.
bool ParseWhole(const std::string& text, long long& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && errno == 0;
}

}  // namespace

CLI::Validator Whole(int64_t min, int64_t max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            long long value = 0;
            double number = 0;
            if (!ParseWhole(text, value)) {
                // Digits beyond a 64-bit number are still a whole number, just out of range.
                bool digits = !text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos;
                if (digits) return fmt::format("'{}' is not in range ({} to {})", text, min, max);
                if (ParseNumber(text, number)) return fmt::format("'{}' is not a whole number", text);
                return fmt::format("'{}' is not a number", text);
            }
            if (value < min || value > max) return fmt::format("'{}' is not in range ({} to {})", text, min, max);
            return {};
        },
        fmt::format("INT in [{} - {}]", min, max));
}

CLI::Validator Seconds(bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& text) -> std::string {
            double value = 0;
            if (!ParseNumber(text, value)) return fmt::format("'{}' is not a number", text);
            bool low = value > 0 || (zeroAllowed && value == 0);
            if (!low || !(value <= MAX_SECONDS))
                return fmt::format("'{}' is not in range (seconds {}, up to {})", text, zeroAllowed ? "from 0" : "above 0",
                                   MAX_SECONDS);
            return {};
        },
        zeroAllowed ? "SECONDS >= 0" : "SECONDS > 0");
}

}  // namespace NumberOption
