#pragma once
// The event-analytics service (Firebase) behind an adapter. The working form sends nothing: it
// only notes the names of the events routed to it while the service's readiness is unknown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class IFirebaseAdapter {
public:
    virtual ~IFirebaseAdapter() = default;
    virtual void Initialize() = 0;
    virtual void TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData) = 0;
};

class FirebaseAdapterEnabled final : public IFirebaseAdapter {
public:
    struct FirebaseEventCache {
        std::string eventName;
    };

    FirebaseAdapterEnabled() = default;
    void Initialize() override;
    void TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData) override;

    // Checks one parameter name against the service's naming rule; logs an error when it breaks it.
    static void ValidateFirebaseParamName(std::string_view paramName);

    // Whether the service's dependencies are ready; nothing sets it yet (per runtime).
    static std::optional<bool>& hasDependenciesOk();
    const std::vector<FirebaseEventCache>& eventsToTrack() const { return m_eventsToTrack; }

private:
    std::vector<FirebaseEventCache> m_eventsToTrack;
};

class FirebaseAdapterDisabled final : public IFirebaseAdapter {
public:
    void Initialize() override;
    void TrackEvent(std::string_view eventName, Engine::ValueDictionary& eventData) override;
};

}  // namespace QModules::Analytics
