#include "modules/analytics/TrackEventCacheDataQueue.h"

#include <fmt/format.h>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

// Lets RecordFields walk m_data as a list of records without knowing its element type. It holds a
// reference to the queue and must not outlive it.
class TrackEventCacheDataQueue::Entries final : public RecordListAccess {
public:
    explicit Entries(TrackEventCacheDataQueue& queue) : m_queue(queue) {}
    size_t Count() const override { return m_queue.m_data.size(); }
    JsonRecord& At(size_t index) override { return *m_queue.m_data[index]; }
    void Clear() override { m_queue.m_data.clear(); }
    JsonRecord& Append() override { return *m_queue.m_data.emplace_back(std::make_unique<TrackEventCacheData>()); }

private:
    TrackEventCacheDataQueue& m_queue;
};

TrackEventCacheDataQueue::TrackEventCacheDataQueue() {
    // Starting capacity only; both lists grow beyond ten.
    m_data.reserve(10);
    m_pool.reserve(10);
}

void TrackEventCacheDataQueue::Enqueue(std::string_view eventName, const Engine::ValueDictionary* eventData,
                                       const Engine::ValueDictionary* userDataDict, ETrackingEndpoint endPoint,
                                       const Engine::EventMoment& moment) {
    std::unique_ptr<TrackEventCacheData> entry;
    if (!m_pool.empty()) {
        entry = std::move(m_pool.back());
        m_pool.pop_back();
    } else {
        entry = std::make_unique<TrackEventCacheData>();
    }
    entry->Fill(eventName, eventData, userDataDict, endPoint, moment);
    m_data.push_back(std::move(entry));
}

// The queue must not be empty; callers check Count first.
TrackEventCacheData& TrackEventCacheDataQueue::Dequeue() {
    std::unique_ptr<TrackEventCacheData> entry = std::move(m_data.front());
    // Shifts only the pointers, so the entries themselves stay where they are and references to
    // them remain valid.
    m_data.erase(m_data.begin());
    m_pool.push_back(std::move(entry));
    return *m_pool.back();
}

void TrackEventCacheDataQueue::VisitFields(RecordFields& fields) {
    Entries entries(*this);
    fields.RecordList("m_data", entries);
}

std::string TrackEventCacheDataQueue::ToJson() { return RecordToJson(*this); }

void TrackEventCacheDataQueue::Save() {
    m_saveBuffer.clear();
    WriteRecord(*this, m_saveBuffer);
    Engine::SettingsStore& store = Engine::CurrentRuntime().Static<Engine::StoreService>().Get();
    store.SetString(EVENTS_TO_TRACK_KEY, m_saveBuffer);
    store.Flush();
}

std::unique_ptr<TrackEventCacheDataQueue> TrackEventCacheDataQueue::Load() {
    auto queue = std::make_unique<TrackEventCacheDataQueue>();
    std::string text = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetString(EVENTS_TO_TRACK_KEY, "");
    if (text.empty()) return queue;

    // With exceptions turned off, malformed text yields a discarded value that is not an object,
    // and so ends in the corrupted branch below.
    Json parsed = Json::parse(text, nullptr, false);
    auto data = parsed.is_object() ? parsed.find("m_data") : parsed.end();
    // A missing or null m_data counts as an empty queue, not as corruption; a number or text in
    // its place is corruption.
    bool readable = parsed.is_object() && (data == parsed.end() || data->is_array() || data->is_null());
    if (!readable) {
        AnalyticsDebug::LogError("Saved data is corrupted, creating new Queue");
        return queue;
    }
    if (data == parsed.end() || data->is_null()) return queue;

    // Entries are read one by one: a damaged entry costs only itself, not every event queued
    // beside it.
    for (size_t i = 0; i < data->size(); ++i) {
        auto entry = std::make_unique<TrackEventCacheData>();
        std::string error;
        if (!ReadRecord((*data)[i], *entry, error)) {
            AnalyticsDebug::LogError(fmt::format("Saved event {} of the queue is corrupted and was dropped: {}", i, error));
            continue;
        }
        // Such an entry is reported but still queued: three keys with two values give two pairs.
        if (entry->eventDataKeys().size() != entry->eventDataValues().size() ||
            entry->userDataKeys().size() != entry->userDataValues().size())
            AnalyticsDebug::LogError(fmt::format(
                "Saved event '{}' has keys without values; only the complete pairs are sent", entry->eventName));
        queue->m_data.push_back(std::move(entry));
    }
    return queue;
}

}  // namespace QModules::Analytics
