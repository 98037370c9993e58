// The pending-event queue: its stored shape, the text encoding of values, older member names,
// damaged stored text, and the reuse of spent entries.

#include <gtest/gtest.h>

#include "modules/analytics/TrackEventCacheDataQueue.h"
#include "platform/store/MemoryStore.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using Engine::LogLevel;

// The store entry that Load reads and Save writes. Tests also plant text here directly, so it must
// match the key inside the queue, or Load would find nothing.
constexpr const char* KEY = "Analytics_Events_To_Track";
// Stands in for null, because the stored value lists hold plain strings. A real string with this
// exact text therefore reads back as null too.
constexpr const char* NULL_MARKER = "__ANALYTICS_MODULE_NULL_VALUE";

// Puts a fresh MemoryStore behind the store service before a test runs, so queues and direct store
// calls meet in the same storage. The scope is built from rt, so rt has to be declared first.
struct QueueFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    // Non-owning. The store service takes the object over, and this pointer stays for FlushCount
    // and DiscardUnflushed.
    Engine::MemoryStore* memory = nullptr;
    Engine::SettingsStore* store = nullptr;

    QueueFixture() {
        auto owned = std::make_unique<Engine::MemoryStore>();
        // Taken before the move, which leaves the unique_ptr empty.
        memory = owned.get();
        rt->Static<Engine::StoreService>().UseStore(std::move(owned));
        store = &rt->Static<Engine::StoreService>().Get();
    }
};

TEST_F(QueueFixture, StoredShapeListsEntriesOldestFirstWithMembersInOrder) {
    TrackEventCacheDataQueue queue;
    ValueDictionary data{{"level", 7}, {"won", true}, {"ratio", 0.25}, {"name", "x"}, {"none", nullptr}};
    ValueDictionary user{{"uuid", "abc"}};
    queue.Enqueue("FIRST", &data, &user, ETrackingEndpoint::AMPLITUDE);
    queue.Enqueue("SECOND", nullptr, nullptr, ETrackingEndpoint::ADJUST);
    int flushes = memory->FlushCount();
    queue.Save();
    EXPECT_EQ(memory->FlushCount(), flushes + 1);  // made durable at once
    EXPECT_EQ(store->GetString(KEY),
              R"({"m_data":[)"
              R"({"eventName":"FIRST","m_eventDataKeys":["level","won","ratio","name","none"],)"
              R"("m_eventDataValues":["7","True","0.25","x","__ANALYTICS_MODULE_NULL_VALUE"],)"
              R"("m_userDataKeys":["uuid"],"m_userDataValues":["abc"],"endPoint":0,"timeMs":0,"sessionId":0},)"
              R"({"eventName":"SECOND","m_eventDataKeys":[],"m_eventDataValues":[],"m_userDataKeys":[],)"
              R"("m_userDataValues":[],"endPoint":3,"timeMs":0,"sessionId":0}]})");
}

TEST_F(QueueFixture, ValuesComeBackAsTextsAndTheMarkerAsNull) {
    TrackEventCacheDataQueue queue;
    ValueDictionary data{{"int", 7}, {"bool", true}, {"null", nullptr}, {"marker", NULL_MARKER}, {"text", "t"}};
    queue.Enqueue("E", &data, nullptr, ETrackingEndpoint::FIREBASE);
    queue.Save();
    auto loaded = TrackEventCacheDataQueue::Load();
    ASSERT_EQ(loaded->Count(), 1u);
    TrackEventCacheData& entry = loaded->Dequeue();
    EXPECT_EQ(entry.eventName, "E");
    EXPECT_EQ(entry.endPoint, ETrackingEndpoint::FIREBASE);
    // Types are lost on the way through the store: 7 returns as "7" and true as "True". Null
    // survives as null.
    EXPECT_EQ(entry.GetEventData(),
              (ValueDictionary{{"int", "7"}, {"bool", "True"}, {"null", nullptr}, {"marker", nullptr}, {"text", "t"}}));
    EXPECT_TRUE(entry.GetUserData().Empty());  // null user data: empty lists, empty map
}

TEST_F(QueueFixture, OlderMemberNamesAreReadCompletely) {
    // The older lists lack the m_ prefix, while eventName and endPoint are spelled as they are
    // now. Endpoint 2 is FIREBASE.
    store->SetString(KEY, R"({"m_data":[{"eventName":"OLD","eventDataKeys":["a","b"],"eventDataValues":["1","2"],)"
                          R"("userDataKeys":["u"],"userDataValues":["v"],"endPoint":2}]})");
    auto queue = TrackEventCacheDataQueue::Load();
    ASSERT_EQ(queue->Count(), 1u);
    const TrackEventCacheData& entry = queue->At(0);
    EXPECT_EQ(entry.GetEventData(), (ValueDictionary{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(entry.GetUserData(), (ValueDictionary{{"u", "v"}}));
    EXPECT_EQ(entry.endPoint, ETrackingEndpoint::FIREBASE);
    EXPECT_TRUE(rt.Log().Captured().empty());
    // Written back under the current names.
    queue->Save();
    EXPECT_NE(store->GetString(KEY).find("\"m_eventDataKeys\":[\"a\",\"b\"]"), std::string::npos);
}

TEST_F(QueueFixture, EmptyOrMissingEntryGivesAnEmptyQueueSilently) {
    EXPECT_EQ(TrackEventCacheDataQueue::Load()->Count(), 0u);
    store->SetString(KEY, "");
    EXPECT_EQ(TrackEventCacheDataQueue::Load()->Count(), 0u);
    // A valid object without m_data counts as empty, whereas an m_data of the wrong type counts as
    // corrupted.
    store->SetString(KEY, "{}");
    EXPECT_EQ(TrackEventCacheDataQueue::Load()->Count(), 0u);
    EXPECT_TRUE(rt.Log().Captured().empty());
}

TEST_F(QueueFixture, UnreadableTextGivesANewQueueAndIsOverwrittenAtTheNextSave) {
    // Not JSON at all, a list as the root, an m_data that is no list, and a JSON null.
    for (const char* broken : {"garbage", "[1]", R"({"m_data": 5})", "null"}) {
        // Without this, the error lines of earlier rounds would add up and the comparison with a
        // single line would fail.
        rt.Log().ClearCaptured();
        store->SetString(KEY, broken);
        auto queue = TrackEventCacheDataQueue::Load();
        EXPECT_EQ(queue->Count(), 0u) << broken;
        EXPECT_EQ(Lines(rt, LogLevel::Error), std::vector<std::string>{Tagged("Saved data is corrupted, creating new Queue")});
        queue->Save();
        EXPECT_EQ(store->GetString(KEY), R"({"m_data":[]})");
    }
}

TEST_F(QueueFixture, ADamagedEntryCostsOnlyItself) {
    // A has no lists and is still valid. B has a string where a list belongs, the third element is
    // no object, and C has two keys but one value.
    store->SetString(KEY, R"({"m_data":[{"eventName":"A","endPoint":0},)"
                          R"({"eventName":"B","m_eventDataKeys":"not a list","endPoint":0},)"
                          R"("not an entry",)"
                          R"({"eventName":"C","m_eventDataKeys":["k1","k2"],"m_eventDataValues":["v1"],"endPoint":0}]})");
    auto queue = TrackEventCacheDataQueue::Load();
    ASSERT_EQ(queue->Count(), 2u);
    EXPECT_EQ(queue->At(0).eventName, "A");
    // C moves up to index 1, since dropped entries leave no gap.
    EXPECT_EQ(queue->At(1).eventName, "C");
    // Only the complete pairs of a short value list can be rebuilt.
    EXPECT_EQ(queue->At(1).GetEventData(), (ValueDictionary{{"k1", "v1"}}));
    // Matches the three damaged entries, so C is reported although it is kept.
    EXPECT_EQ(Lines(rt, LogLevel::Error).size(), 3u);
}

TEST_F(QueueFixture, SpentEntriesAreReusedInPlace) {
    TrackEventCacheDataQueue queue;
    // Short text would sit inside the string object itself, and the buffer comparison below would
    // then prove nothing about reused heap memory.
    ValueDictionary data{{"key", "a value longer than the small-string buffer"}};
    queue.Enqueue("ONE", &data, &data, ETrackingEndpoint::AMPLITUDE);
    // The pointer stays usable after the dequeue because the queue keeps the spent entry for a
    // later Enqueue.
    TrackEventCacheData* first = &queue.Dequeue();
    const std::string* valueText = &first->eventDataValues()[0];
    const char* buffer = valueText->data();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(first->eventName, "ONE");  // still readable after the dequeue
    // The same data fits the old buffer without growing it. Null user data must clear the lists
    // that ONE filled, or its keys would be sent along with TWO.
    queue.Enqueue("TWO", &data, nullptr, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(&queue.At(0), first);
    EXPECT_EQ(first->eventDataValues()[0].data(), buffer);  // the text buffer too
    EXPECT_EQ(first->eventName, "TWO");
    EXPECT_TRUE(first->userDataKeys().empty());
}

TEST_F(QueueFixture, QueueSurvivesAKillOnlyOnceSaved) {
    TrackEventCacheDataQueue queue;
    queue.Enqueue("SAVED", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE);
    queue.Save();
    queue.Enqueue("NOT_SAVED", nullptr, nullptr, ETrackingEndpoint::AMPLITUDE);
    store->SetString(KEY, queue.ToJson());  // written but never flushed
    // Returns the store to its last flush, the one made by Save, so the two-entry text set above
    // is gone.
    memory->DiscardUnflushed();
    auto after = TrackEventCacheDataQueue::Load();
    ASSERT_EQ(after->Count(), 1u);
    EXPECT_EQ(after->At(0).eventName, "SAVED");
}

}  // namespace
}  // namespace AnalyticsTesting
