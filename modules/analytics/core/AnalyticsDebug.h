#pragma once
// The analytics module's log: every line carries the module's coloured tag and goes to the
// platform log of the current runtime. Lines can be switched off per runtime (benchmarks),
// in which case callers that build costly messages skip building them (IsEnabled).

#include <exception>
#include <string>
#include <string_view>

namespace QModules::Analytics {

class AnalyticsDebug {
public:
    static constexpr std::string_view TAG = "<color=#00B6FF>[Analytics Module] </color>";

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    // Without the tag, as the platform's exception log has it.
    static void LogException(const std::exception& exception);
    static void LogException(std::exception_ptr exception);

    static bool IsEnabled();
    static void SetEnabled(bool enabled);
};

}  // namespace QModules::Analytics
