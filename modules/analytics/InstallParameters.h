#pragma once
// The attribution facts of this install (ad network, campaign, ...), kept in one persisted
// record under "Analytics_InstallParameters" with two snapshots: the first attribution ever
// received ("init", kept for good) and the latest ("act"). The record also gates event delivery:
// until an attribution has arrived or the wait has timed out, events wait in the pending queue.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "modules/analytics/AppsFlyerConversionData.h"
#include "modules/analytics/core/AUserData.h"
#include "modules/analytics/core/TaskCompletionSource.h"
#include "platform/sdk/AttributionSdk.h"

namespace QModules::Analytics {

class InstallParameters final : public AUserData {
public:
    static constexpr std::string_view STORE_KEY = "Analytics_InstallParameters";

    class FromAdjust final : public JsonRecord {
    public:
        class NetworkNameSimplifier {
        public:
            static constexpr std::string_view GOOGLE_AD_WORDS = "googleadwords_int";
            static constexpr std::string_view FACEBOOK_ADS = "Facebook Ads";
            static constexpr std::string_view SNAPCHAT = "snapchat_int";
            static constexpr std::string_view TWITTER = "Twitter";

            // The media source of a network name (exact match), or the name unchanged.
            static std::optional<std::string> Simplify(const std::optional<std::string>& network);
            static std::string_view Simplify(std::string_view network);
        };

        explicit FromAdjust(std::string suffix = {}) : m_suffix(std::move(suffix)) {}

        void UpdateWithAdjustAttribution(const Engine::Attribution& attribution);
        void Populate(Engine::ValueDictionary& dictionary) const;
        std::string GetName(std::string_view parameter) const;
        void PopulateSimulatedAppsFlyerConversionData(Engine::ValueDictionary& dictionary) const;

        void VisitFields(RecordFields& fields) override;

        const std::optional<std::string>& network() const { return m_network; }

    private:
        enum Name { ADID, NETWORK, ADGROUP, CAMPAIGN, CREATIVE, CLICK_LABEL, TRACKER_NAME, TRACKER_TOKEN, COST_TYPE,
                    COST_AMOUNT, COST_CURRENCY, NAME_COUNT };
        // The property names, built once per suffix (every product-analytics event uses them).
        // Rebuilt after the fields are visited, which is how a suffix can change.
        const std::string& PropertyName(Name name) const;

        std::optional<std::string> m_adid, m_network, m_adgroup, m_campaign, m_creative, m_clickLabel, m_trackerName,
            m_trackerToken, m_costType;
        double m_costAmount = 0;
        std::optional<std::string> m_costCurrency;
        std::string m_suffix;
        bool m_haveCost = false;
        mutable std::array<std::string, NAME_COUNT> m_names;
        mutable bool m_namesBuilt = false;
    };

    InstallParameters() = default;

    bool haveBeenReceived() const { return m_haveBeenReceived; }
    bool canBeSent() const { return m_haveBeenReceived || m_canBeSentCompletion.task().IsCompleted(); }
    Engine::Task<bool> waitUntilCanBeSent() const { return m_canBeSentCompletion.task(); }

    void InitializeUserData() override;
    bool IsValid() override { return true; }
    void Populate(Engine::ValueDictionary& dictionary) override;
    void OnAfterLoad() override;
    void VisitFields(RecordFields& fields) override;

    // Ends the wait without parameters.
    void Timeout();
    void UpdateWithAdjustAttribution(const Engine::Attribution& attribution);

    const FromAdjust& adjustInit() const { return m_adjustInit; }
    const FromAdjust& adjustAct() const { return m_adjustAct; }
    const AppsFlyerConversionData& appsFlyerConversionData() const { return m_appsFlyerConversionData; }

private:
    FromAdjust m_adjustInit{"init"};
    FromAdjust m_adjustAct{"act"};
    AppsFlyerConversionData m_appsFlyerConversionData;
    bool m_haveBeenReceived = false;
    TaskCompletionSource m_canBeSentCompletion;
};

}  // namespace QModules::Analytics
