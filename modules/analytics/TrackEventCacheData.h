#pragma once
// One pending event of the queue: its name, endpoint, and its event data and user properties
// as parallel lists of key and value texts. Entries are refilled in place when reused.

#include <string>
#include <vector>

#include "modules/analytics/core/ETrackingEndpoint.h"
#include "modules/analytics/core/RecordFields.h"
#include "platform/sdk/ProductAnalyticsSdk.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class TrackEventCacheData final : public JsonRecord {
public:
    std::string eventName;
    ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE;
    int64_t timeMs = 0;     // when it happened (milliseconds since the epoch); 0: unknown
    int64_t sessionId = 0;  // the session it happened in; 0: the one open when it is sent

    TrackEventCacheData();

    // Overwrites the entry with one event; both maps may be null.
    void Fill(std::string_view name, const Engine::ValueDictionary* eventData,
              const Engine::ValueDictionary* userDataDict, ETrackingEndpoint endpoint,
              const Engine::EventMoment& moment = {});

    Engine::ValueDictionary GetEventData() const { return DoubleArrayToDictionary(m_eventDataKeys, m_eventDataValues); }
    Engine::ValueDictionary GetUserData() const { return DoubleArrayToDictionary(m_userDataKeys, m_userDataValues); }

    static void DictionaryToDoubleArray(const Engine::ValueDictionary* dict, std::vector<std::string>& keys,
                                        std::vector<std::string>& values);
    // Pairs beyond the shorter list cannot be rebuilt and are left out; a key that repeats keeps
    // its first value.
    static Engine::ValueDictionary DoubleArrayToDictionary(const std::vector<std::string>& keys,
                                                           const std::vector<std::string>& values);

    const std::vector<std::string>& eventDataKeys() const { return m_eventDataKeys; }
    const std::vector<std::string>& eventDataValues() const { return m_eventDataValues; }
    const std::vector<std::string>& userDataKeys() const { return m_userDataKeys; }
    const std::vector<std::string>& userDataValues() const { return m_userDataValues; }

    void VisitFields(RecordFields& fields) override;

private:
    std::vector<std::string> m_eventDataKeys;
    std::vector<std::string> m_eventDataValues;
    std::vector<std::string> m_userDataKeys;
    std::vector<std::string> m_userDataValues;
};

}  // namespace QModules::Analytics
