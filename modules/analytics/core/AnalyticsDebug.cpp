/*
 * Filters the module's log lines through a switch held as a static of the current runtime, so
 * turning the log off in one runtime leaves others alone.
 */
#include "modules/analytics/core/AnalyticsDebug.h"

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {

struct AnalyticsLogSwitch {
    bool enabled = true;
};

std::string Tagged(std::string_view message) {
    std::string text;
    text.reserve(AnalyticsDebug::TAG.size() + message.size());
    text += AnalyticsDebug::TAG;
    text += message;
    return text;
}

}  // namespace

bool AnalyticsDebug::IsEnabled() {
    Engine::Runtime* runtime = Engine::Runtime::Current();
    // Without a current runtime there is no switch to ask, and logging counts as on.
    return !runtime || runtime->Static<AnalyticsLogSwitch>().enabled;
}

void AnalyticsDebug::SetEnabled(bool enabled) { Engine::CurrentRuntime().Static<AnalyticsLogSwitch>().enabled = enabled; }

void AnalyticsDebug::Log(std::string_view message) {
    if (IsEnabled()) Engine::Debug::Log(Tagged(message));
}

void AnalyticsDebug::LogWarning(std::string_view message) {
    if (IsEnabled()) Engine::Debug::LogWarning(Tagged(message));
}

void AnalyticsDebug::LogError(std::string_view message) {
    if (IsEnabled()) Engine::Debug::LogError(Tagged(message));
}

void AnalyticsDebug::LogException(const std::exception& exception) {
    if (IsEnabled()) Engine::Debug::LogException(exception);
}

void AnalyticsDebug::LogException(std::exception_ptr exception) {
    // Rethrowing a null exception_ptr is undefined, so null is dropped here.
    if (!exception) return;
    // Rethrowing is the way to reach the exception object behind the pointer.
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        // A thrown value not derived from std::exception carries no message to show, so a fixed
        // one takes its place.
        LogException(std::runtime_error("unknown failure"));
    }
}

}  // namespace QModules::Analytics
