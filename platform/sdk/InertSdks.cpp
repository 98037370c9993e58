/*
 * Answers the calls of the product analytics, attribution, social and event analytics SDKs with
 * debug lines and sends nothing anywhere. Each line starts with the SDK's role and the word
 * "inert", so it can be told from the output of a form that delivers. The methods share no state,
 * so they may be called in any order, and small helpers turn dictionaries, switches and enum
 * values into text.
 */
#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/EventAnalyticsSdk.h"
#include "platform/sdk/ProductAnalyticsSdk.h"
#include "platform/sdk/SocialSdk.h"

// The inert forms say what they were asked, one debug line per call, and keep nothing.

namespace Engine {

namespace {

// Gives "a=1, b=2" for two entries and an empty string for none. The separator test holds even for
// an empty key, because the '=' of the first entry already makes the text non-empty.
std::string Entries(const ValueDictionary& properties) {
    std::string out;
    for (const auto& entry : properties) {
        if (!out.empty()) out += ", ";
        out += entry.key;
        out += '=';
        entry.value.AppendText(out);
    }
    return out;
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// name. The return after it catches values outside the enumeration.
const char* AttributionEnvironmentName(AttributionEnvironment environment) {
    switch (environment) {
        case AttributionEnvironment::Sandbox: return "Sandbox";
        case AttributionEnvironment::Production: return "Production";
    }
    return "Unknown";
}

const char* AttributionLogLevelName(AttributionLogLevel level) {
    switch (level) {
        case AttributionLogLevel::Verbose: return "Verbose";
        case AttributionLogLevel::Debug: return "Debug";
        case AttributionLogLevel::Info: return "Info";
        case AttributionLogLevel::Warn: return "Warn";
        case AttributionLogLevel::Error: return "Error";
        case AttributionLogLevel::Assert: return "Assert";
        case AttributionLogLevel::Suppress: return "Suppress";
    }
    return "Unknown";
}

// --- product analytics

void InertProductAnalyticsSdk::SetLogging(bool enabled) {
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] logging {}", OnOff(enabled)));
}
void InertProductAnalyticsSdk::Init(std::string_view apiKey) {
    // Only the key's length is logged, so the key itself stays out of the log.
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] init with a key of {} characters", apiKey.size()));
}
void InertProductAnalyticsSdk::SetUserId(std::string_view userId) {
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] user id {}", userId));
}
void InertProductAnalyticsSdk::SetTrackingOptions(const TrackingOptions& options) {
    std::string text;
    // Each option brings its own leading space, so the text joins directly onto "tracking options"
    // and adds nothing when there are none.
    for (const auto& [name, value] : options) text += fmt::format(" {}={}", name, value);
    Debug::LogDebug("[Product analytics SDK, inert] tracking options" + text);
}
// Writes no line: the module's adapter clears before every event, so one here would repeat with
// each of them.
void InertProductAnalyticsSdk::ClearUserProperties() {}
void InertProductAnalyticsSdk::SetUserProperties(const ValueDictionary& properties) {
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] {} user properties: {}", properties.Count(), Entries(properties)));
}
void InertProductAnalyticsSdk::LogEvent(std::string_view eventName, const ValueDictionary& properties) {
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] event {}: {}", eventName, Entries(properties)));
}
void InertProductAnalyticsSdk::UploadEvents() { Debug::LogDebug("[Product analytics SDK, inert] upload requested"); }
void InertProductAnalyticsSdk::LogRevenue(std::string_view productId, int quantity, double price) {
    // Quantity and price are printed as passed, not multiplied: 2 at 4.99 ends in "x2 at 4.99".
    Debug::LogDebug(fmt::format("[Product analytics SDK, inert] revenue {} x{} at {}", productId, quantity, price));
}

// --- attribution

void InertAttributionSdk::Start(const AttributionConfig& config) {
    // The URL strategy stands in quotes, so an empty one still shows as ''.
    Debug::LogDebug(fmt::format(
        "[Attribution SDK, inert] start: environment {}, log level {}, url strategy '{}', needs cost {}; no "
        "attribution will arrive on this platform",
        AttributionEnvironmentName(config.environment), AttributionLogLevelName(config.logLevel), config.urlStrategy,
        OnOff(config.needsCost)));
}
void InertAttributionSdk::TrackEvent(const AttributionEvent& event) {
    // The optional revenue is read only when present, and its currency appears only with it: two
    // parameters and 1.5 in EUR give "(2 callback parameters, revenue 1.5 EUR)", and without
    // revenue the bracket closes after "parameters". Callback parameters are counted, not listed.
    Debug::LogDebug(fmt::format("[Attribution SDK, inert] event {} ({} callback parameters{})", event.eventToken,
                                event.callbackParameters.size(),
                                event.revenue ? fmt::format(", revenue {} {}", *event.revenue, event.currency) : ""));
}

// --- social

void InertSocialSdk::SetAutoLogAppEventsEnabled(bool enabled) {
    Debug::LogDebug(fmt::format("[Social SDK, inert] automatic app events {}", OnOff(enabled)));
}
void InertSocialSdk::SetAdvertiserIdCollectionEnabled(bool enabled) {
    Debug::LogDebug(fmt::format("[Social SDK, inert] advertiser id collection {}", OnOff(enabled)));
}
void InertSocialSdk::Init(const SocialInitOptions& options) {
    // The quotes make an empty app id visible in the line.
    Debug::LogDebug(fmt::format("[Social SDK, inert] init for app id '{}', locale {}", options.appId,
                                options.javascriptSdkLocale));
}

// --- event analytics

void InertEventAnalyticsSdk::LogEvent(std::string_view eventName, const ValueDictionary& parameters) {
    // With no parameters the line ends after the colon, since Entries returns an empty string.
    Debug::LogDebug(fmt::format("[Event analytics SDK, inert] event {}: {}", eventName, Entries(parameters)));
}

}  // namespace Engine
