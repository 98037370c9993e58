#include "modules/analytics/TrackEventCacheData.h"

#include <algorithm>

#include "modules/analytics/AnalyticsModule.h"

namespace QModules::Analytics {

TrackEventCacheData::TrackEventCacheData() = default;

void TrackEventCacheData::Fill(std::string_view name, const Engine::ValueDictionary* eventData,
                               const Engine::ValueDictionary* userDataDict, ETrackingEndpoint endpoint,
                               const Engine::EventMoment& moment) {
    eventName.assign(name);
    endPoint = endpoint;
    timeMs = moment.timeMs;
    sessionId = moment.sessionId;
    DictionaryToDoubleArray(eventData, m_eventDataKeys, m_eventDataValues);
    DictionaryToDoubleArray(userDataDict, m_userDataKeys, m_userDataValues);
}

void TrackEventCacheData::DictionaryToDoubleArray(const Engine::ValueDictionary* dict, std::vector<std::string>& keys,
                                                  std::vector<std::string>& values) {
    // A null map counts as empty, which also clears what a reused entry held before.
    size_t count = dict ? dict->Count() : 0;
    // Resizing keeps the strings that stay, with their buffers, for reuse.
    keys.resize(count);
    values.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto& entry = dict->At(i);
        keys[i].assign(entry.key);
        // AppendText adds to what is there, so the previous event's text has to go first.
        values[i].clear();
        if (entry.value.IsNull()) values[i].assign(AnalyticsModule::STRING_NULL_VALUE);
        else entry.value.AppendText(values[i]);
    }
}

Engine::ValueDictionary TrackEventCacheData::DoubleArrayToDictionary(const std::vector<std::string>& keys,
                                                                     const std::vector<std::string>& values) {
    size_t count = std::min(keys.size(), values.size());
    Engine::ValueDictionary dict(keys.size());
    for (size_t i = 0; i < count; ++i) {
        if (values[i] == AnalyticsModule::STRING_NULL_VALUE) dict.Add(keys[i], nullptr);
        else dict.Add(keys[i], values[i]);
    }
    return dict;
}

void TrackEventCacheData::VisitFields(RecordFields& f) {
    f.Text("eventName", eventName);
    f.TextList("m_eventDataKeys", m_eventDataKeys, {"eventDataKeys"});
    f.TextList("m_eventDataValues", m_eventDataValues, {"eventDataValues"});
    f.TextList("m_userDataKeys", m_userDataKeys, {"userDataKeys"});
    f.TextList("m_userDataValues", m_userDataValues, {"userDataValues"});
    int32_t value = int32_t(endPoint);
    f.Int("endPoint", value);
    endPoint = ETrackingEndpoint(value);
    f.Long("timeMs", timeMs);
    f.Long("sessionId", sessionId);
}

}  // namespace QModules::Analytics
