#pragma once
// The product-analytics service (Amplitude) behind an adapter: receives the events of the
// AMPLITUDE endpoint with their user properties, and revenue.

#include <optional>
#include <string>
#include <string_view>

#include "platform/sdk/ProductAnalyticsSdk.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AnalyticsModuleSettings;

class IAmplitudeAdapter {
public:
    virtual ~IAmplitudeAdapter() = default;
    virtual void Initialize() = 0;
    // MOMENT: when the event happened and in which session (it may have been held back).
    virtual void TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData,
                            Engine::ValueDictionary& userData, const Engine::EventMoment& moment) = 0;
    virtual void UploadEvents() = 0;
    virtual void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) = 0;
};

class AmplitudeAdapterEnabled final : public IAmplitudeAdapter {
public:
    AmplitudeAdapterEnabled(const AnalyticsModuleSettings& settings, std::optional<std::string> customUserId);

    void Initialize() override;
    // Every event carries exactly the user properties of its own moment.
    void TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData,
                    Engine::ValueDictionary& userData, const Engine::EventMoment& moment) override;
    void UploadEvents() override;
    void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) override;

private:
    Engine::ProductAnalyticsSdk& Client();

    // Held by reference and read in Initialize, so the settings must outlive the adapter.
    const AnalyticsModuleSettings& m_settings;
    std::optional<std::string> m_customUserId;
    // Not owned. Null until Initialize or the first call of Client().
    Engine::ProductAnalyticsSdk* m_amplitude = nullptr;
};

class AmplitudeAdapterDisabled final : public IAmplitudeAdapter {
public:
    void Initialize() override;
    void TrackEvent(std::string_view, Engine::ValueDictionary&, Engine::ValueDictionary&,
                    const Engine::EventMoment&) override {}
    void UploadEvents() override {}
    void TrackRevenue(std::string_view, int, float) override {}
};

}  // namespace QModules::Analytics
