#include "modules/analytics/AmplitudeAdapter.h"

#include <fmt/format.h>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdk/Sdks.h"

namespace QModules::Analytics {


AmplitudeAdapterEnabled::AmplitudeAdapterEnabled(const AnalyticsModuleSettings& settings,
                                                 std::optional<std::string> customUserId)
    : m_settings(settings), m_customUserId(std::move(customUserId)) {}

Engine::ProductAnalyticsSdk& AmplitudeAdapterEnabled::Client() {
    // Revenue passes no gate and may come before Initialize; the client is the shared one.
    if (!m_amplitude) m_amplitude = &Engine::CurrentRuntime().Static<Engine::Sdks>().ProductAnalytics();
    return *m_amplitude;
}

void AmplitudeAdapterEnabled::Initialize() {
    AnalyticsDebug::Log("Initialize Amplitude");
    // Assigned without a null check: an earlier revenue call may already have set the pointer
    // through Client().
    m_amplitude = &Engine::CurrentRuntime().Static<Engine::Sdks>().ProductAnalytics();
    m_amplitude->SetLogging(m_settings.enableAmplitudeLogs);
    m_amplitude->Init(m_settings.amplitudeApiKey);
    // An empty id is treated like a missing one, and the SDK is then given no user id.
    if (m_customUserId && !m_customUserId->empty()) m_amplitude->SetUserId(*m_customUserId);
    // The settings say what to track and the SDK's options say what to disable, so each value is
    // negated: trackCity = false becomes disableCity = true.
    Engine::TrackingOptions options{
        {"disableCity", !m_settings.trackCity},
        {"disableIPAddress", !m_settings.trackIPAddress},
        {"disableIDFV", !m_settings.trackIDFV},
        {"disableIDFA", !m_settings.trackIDFA},
        {"disableCountry", !m_settings.trackCountry},
        {"disableCarrier", !m_settings.trackCarrier},
        {"disableADID", !m_settings.trackAdvertisingId},
    };
    m_amplitude->SetTrackingOptions(options);
}

void AmplitudeAdapterEnabled::TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData,
                                         Engine::ValueDictionary& userData, const Engine::EventMoment& moment) {
    Engine::ProductAnalyticsSdk& client = Client();
    client.ClearUserProperties();
    client.SetUserProperties(userData);
    client.LogEventAt(eventName, eventData, moment);
}

void AmplitudeAdapterEnabled::UploadEvents() { Client().UploadEvents(); }

void AmplitudeAdapterEnabled::TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) {
    // The price as it was written, not the float's binary expansion.
    Client().LogRevenue(itemId, quantity, Engine::FloatAsWritten(priceInUSD));
    AnalyticsDebug::Log(fmt::format("TrackRevenue [{}]:\nQuantity: {}\nPrice in USD: {}", itemId, quantity, priceInUSD));
}

void AmplitudeAdapterDisabled::Initialize() { AnalyticsDebug::Log("Skipping Amplitude Initialization"); }

}  // namespace QModules::Analytics
