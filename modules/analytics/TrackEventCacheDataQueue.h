#pragma once
// The persisted first-in-first-out queue of events that wait for install parameters. Stored
// under "Analytics_Events_To_Track" as {"m_data": [entry...]}, oldest first; spent entries are
// pooled and refilled so a steady flow allocates no new entries.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/analytics/TrackEventCacheData.h"

namespace QModules::Analytics {

class TrackEventCacheDataQueue final : public JsonRecord {
public:
    TrackEventCacheDataQueue();

    size_t Count() const { return m_data.size(); }
    void Enqueue(std::string_view eventName, const Engine::ValueDictionary* eventData,
                 const Engine::ValueDictionary* userDataDict, ETrackingEndpoint endPoint,
                 const Engine::EventMoment& moment = {});
    // The oldest entry, removed; it stays readable until a later Enqueue reuses it.
    TrackEventCacheData& Dequeue();
    const TrackEventCacheData& At(size_t index) const { return *m_data[index]; }

    // Writes the queue to the settings store and makes it durable.
    void Save();
    static std::unique_ptr<TrackEventCacheDataQueue> Load();

    std::string ToJson();
    void VisitFields(RecordFields& fields) override;

private:
    static constexpr std::string_view EVENTS_TO_TRACK_KEY = "Analytics_Events_To_Track";
    class Entries;

    std::vector<std::unique_ptr<TrackEventCacheData>> m_data;
    std::vector<std::unique_ptr<TrackEventCacheData>> m_pool;
    std::string m_saveBuffer;  // reused by every Save
};

}  // namespace QModules::Analytics
