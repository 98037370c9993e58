#pragma once
// A stand-alone look-alike of the analytics tracker base: the same operations, none of which
// does anything, for a module tracker that must not depend on the analytics module.

#include <memory>
#include <string_view>

#include "platform/assets/SettingsAsset.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::UserConsent {

template <class T>
class AFakeAnalyticsTracker : public Engine::SettingsAsset {
public:
    struct SessionInterruptionToken {
        bool isActive = false;
    };

    SessionInterruptionToken interruptionToken;
    Engine::ValueDictionary eventData;

    virtual int executionOrder() const { return 0; }
    virtual void OnBeforeTrackEvent(std::string_view /*eventName*/) {}
    virtual void PopulateExtraEventData(std::string_view /*eventName*/, Engine::ValueDictionary& /*eventData*/) {}
    virtual void OnPauseChanged(bool /*paused*/) {}

    // A new record on every read; nothing is stored.
    std::shared_ptr<T> userData() const { return std::make_shared<T>(); }

protected:
    void TrackEvent(std::string_view /*eventName*/, const Engine::ValueDictionary* /*eventData*/) {}
    void TrackRevenue(std::string_view /*itemId*/, int /*quantity*/, float /*priceInUsd*/) {}
    void ForceUpdateAppsFlyerConversionData(const Engine::ValueDictionary& /*conversionData*/) {}
};

}  // namespace QModules::UserConsent
