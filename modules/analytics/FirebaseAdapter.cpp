/*
 * Collects event names in memory until the readiness flag has a value, and checks parameter names
 * against the naming rule. The flag lives in the runtime's statics, so adapters in one runtime
 * share it, while each keeps its own list of names. The disabled form logs a warning for each
 * event and keeps nothing.
 */
#include "modules/analytics/FirebaseAdapter.h"

#include <algorithm>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {
struct FirebaseStatics {
    std::optional<bool> hasDependenciesOk;
};

// Plain ASCII ranges, so the result does not depend on the locale and accented letters do not
// count.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsLetterOrDigit(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }
}  // namespace

std::optional<bool>& FirebaseAdapterEnabled::hasDependenciesOk() {
    return Engine::CurrentRuntime().Static<FirebaseStatics>().hasDependenciesOk;
}

void FirebaseAdapterEnabled::Initialize() { AnalyticsDebug::Log("Initialize Firebase"); }

void FirebaseAdapterEnabled::TrackEvent(std::string_view eventName, Engine::ValueDictionary&) {
    // Tests for a value, not for true: after either answer no more names are noted.
    if (hasDependenciesOk().has_value()) return;
    m_eventsToTrack.push_back({std::string(eventName)});
}

void FirebaseAdapterEnabled::ValidateFirebaseParamName(std::string_view paramName) {
    std::string reason;
    if (paramName.size() < 1 || paramName.size() > 40) reason = "Length has to be between 1 and 40";
    // An empty name is reported by its length alone.
    if (!paramName.empty() && std::none_of(paramName.begin(), paramName.end(), IsLetterOrDigit)) reason = "Must match [a-zA-Z0-9] rule";
    // A later check replaces the reason of an earlier one: a 41-character name that starts with a
    // digit is reported for its first character, not for its length.
    if (!paramName.empty() && !IsLetter(paramName.front()))
        reason = std::string("First character (") + paramName.front() + ") must match [a-zA-Z] rule";
    if (reason.empty()) return;
    Engine::Debug::LogError(std::string(paramName) + " doesn't match Firebase Parameters rule!\n - " + reason);
}

void FirebaseAdapterDisabled::Initialize() { AnalyticsDebug::Log("Skipping Firebase Initialization"); }

void FirebaseAdapterDisabled::TrackEvent(std::string_view eventName, Engine::ValueDictionary&) {
    AnalyticsDebug::LogWarning("Trying to log events to Firebase, but Firebase is disabled! :: Event: " +
                               std::string(eventName));
}

}  // namespace QModules::Analytics
