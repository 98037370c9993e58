/*
 * Lets a test run the analytics module frame by frame on a runtime of its own and look at what
 * came out. ModuleHarness registers the settings types, puts their JSON into the assets and
 * installs the fakes; its start methods then write the module's settings, call Initialize and, in
 * two of them, step frames until a condition holds. Events sent through the test trackers reach
 * the static handler list of AScriptableTracker, where EventCapture copies them for later checks.
 * Order matters twice: settingsFields must be changed before a start method runs, and handlers
 * must be added and removed on the main thread.
 */
#pragma once
// Shared pieces of the analytics tests: a listener on the trackers' notifications, test trackers
// with and without a record, log helpers, and a runtime set up for the whole module (its types,
// settings assets in memory, fake SDKs and a fake advertising-id source under the real consent
// module).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "modules/analytics/AnalyticsModule.h"
#include "modules/analytics/AnalyticsModuleTracker.h"
#include "modules/analytics/core/AScriptableTracker.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "modules/consent/ConsentTypes.h"
#include "platform/assets/Assets.h"
#include "platform/device/AdvertisingId.h"
#include "platform/device/FakeAdvertisingIdSource.h"
#include "platform/sdk/FakeSdks.h"
#include "platform/sdk/Sdks.h"
#include "platform/store/StoreService.h"
#include "tests/platform/sdk/DictionaryAssertions.h"
#include "tests/support/Harness.h"
#include "tests/support/Require.h"

namespace AnalyticsTesting {

using namespace QModules::Analytics;
using Engine::AnyValue;
using Engine::ValueDictionary;
using Json = nlohmann::ordered_json;
using Testing::DoubleEntry;
using Testing::HasEntry;
using Testing::HasNullEntry;
using Testing::Last;
using Testing::Require;

inline const std::string TAG(AnalyticsDebug::TAG);
inline std::string Tagged(std::string_view text) { return TAG + std::string(text); }

// Matches the level exactly, so asking for Error leaves out Exception entries. A message with line
// breaks is one captured entry and so one element here.
inline std::vector<std::string> Lines(Testing::TestRuntime& rt, Engine::LogLevel level) {
    std::vector<std::string> out;
    for (const auto& entry : rt.Log().Captured())
        if (entry.level == level) out.push_back(entry.text);
    return out;
}

// Counts entries at whatever level, not occurrences: an entry holding the fragment twice adds one,
// and an empty fragment matches every entry.
inline int CountLines(Testing::TestRuntime& rt, std::string_view fragment) {
    int n = 0;
    for (const auto& entry : rt.Log().Captured())
        if (entry.text.find(fragment) != std::string::npos) ++n;
    return n;
}

// The condition is tested before each frame, so nothing is stepped if it already holds. It is
// called once more for the result, which covers the state after the last frame; `done` must
// therefore be repeatable.
inline bool StepUntil(Testing::TestRuntime& rt, const std::function<bool()>& done, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames && !done(); ++i) rt.Step();
    return done();
}

// Steps frames until `done` holds, also giving other threads wall-clock time (a fake SDK that
// answers from its own thread).
inline bool StepUntilWall(Testing::TestRuntime& rt, const std::function<bool()>& done, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
        rt.Step();
        // Simulated frames take almost no real time, so without the pause the limit could be used
        // up before another thread answers. With the default limit the wait lasts at least 2000 ×
        // 1 ms, about two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// An owned copy of one notification, since the name arrives as a view and the data as a pointer to
// a map the tracker reuses. `data` is empty when the event had a null pointer, which differs from
// an event with an empty dictionary.
struct CapturedEvent {
    std::string name;
    std::optional<ValueDictionary> data;
    ETrackingEndpoint endPoint;
};

// The event's data; an event without data fails the test by name.
inline const ValueDictionary& DataOf(const CapturedEvent& event) {
    // The reference points into the event itself. For an element of EventCapture::events it stops
    // being valid once a further event makes that vector grow.
    return Testing::Require(event.data, "the event data of " + event.name);
}

// Listens to onEventTracked as the running module would.
class EventCapture {
public:
    // The handler captures `this`, so the object must stay at one address while registered.
    // Registering alone does not deliver events held from earlier; that takes a call to
    // HandOverHeld.
    EventCapture() {
        m_id = AScriptableTracker<>::AddEventTrackedHandler(
            [this](std::string_view name, const ValueDictionary* data, ETrackingEndpoint endPoint) {
                CapturedEvent event{std::string(name), std::nullopt, endPoint};
                // A deep copy is needed because SendWithScratch clears and refills the same map
                // for its next event; a kept pointer would show the later entries. Null data skips
                // this and leaves the optional empty.
                if (data) event.data.emplace().CopyFrom(*data);
                events.push_back(std::move(event));
            });
    }
    ~EventCapture() { AScriptableTracker<>::RemoveEventTrackedHandler(m_id); }
    // A copy would carry the same id, and its destructor would unregister the original's handler.
    // Deleting the copy operations also leaves the class without a move.
    EventCapture(const EventCapture&) = delete;
    EventCapture& operator=(const EventCapture&) = delete;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : events) names.push_back(e.name);
        return names;
    }

    std::vector<CapturedEvent> events;

private:
    int m_id = 0;
};

// A record with two fields and one user property.
class TestUserData final : public AUserData {
public:
    std::string label;
    int32_t counter = 0;
    // Not visited by VisitFields, so it is not stored and a loaded record starts with true. To
    // make a stored record invalid, give it the label "invalid".
    bool valid = true;

    // The label tells a newly created record from one read from the store, which keeps its stored
    // text.
    void InitializeUserData() override { label = "fresh"; }
    bool IsValid() override { return valid && label != "invalid"; }
    // The property name differs from the stored field name "label", so a check can tell the user
    // property from the record's own text.
    void Populate(ValueDictionary& d) override { d.Add("test_label", label); }
    // The order of visits is the order of members in the stored JSON: the base class gives
    // storeKey first, then label and counter follow. Tests compare that text exactly, so
    // reordering these lines breaks them.
    void VisitFields(RecordFields& f) override {
        AUserData::VisitFields(f);
        f.Text("label", label);
        f.Int("counter", counter);
    }
};

// A tracker whose hooks are recorded and whose protected senders are open to the tests.
class TestTracker : public AScriptableTracker<TestUserData> {
public:
    // Names the store entry of the record. The record is loaded at first use and then kept, so
    // change the key before that.
    std::string key = "Test_Tracker_Data";
    int order = 0;
    std::vector<std::string> calls;  // "init", "before:X", "extra:X", "pause:1"
    std::string extraKey;            // added to every event's data when set

    std::string storeKey() const override { return key; }
    int executionOrder() const override { return order; }
    void Initialize() override { calls.push_back("init"); }
    void OnBeforeTrackEvent(std::string_view name) override { calls.push_back("before:" + std::string(name)); }
    // The call is recorded even when no extra key is set. The entry is written straight into the
    // dictionary passed in, with the integer 1 as its value.
    void PopulateExtraEventData(std::string_view name, ValueDictionary& data) override {
        calls.push_back("extra:" + std::string(name));
        if (!extraKey.empty()) data.Add(extraKey, 1);
    }
    void OnPauseChanged(bool paused) override { calls.push_back(paused ? "pause:1" : "pause:0"); }

    void Send(std::string_view name, const ValueDictionary* data = nullptr,
              ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE) {
        TrackEvent(name, data, endPoint);
    }
    void SendWithScratch(std::string_view name, std::initializer_list<std::pair<std::string_view, AnyValue>> entries,
                         ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE) {
        // Clearing first keeps entries of an earlier event out of this one. Handlers get the
        // address of this very map, so what they want to keep they must copy.
        eventData.Clear();
        for (const auto& [k, v] : entries) eventData.Add(k, v);
        TrackEvent(name, &eventData, endPoint);
    }
    void SendRevenue(std::string_view item, int quantity, float price) { TrackRevenue(item, quantity, price); }
    void SendProgression(EProgressionEvent e, const ValueDictionary* data = nullptr) { TrackProgressionEvent(e, data); }

    TestUserData& Record() { return *userData(); }
    // Swaps the record in memory only; the store entry stays as it was until something saves.
    void Replace(std::shared_ptr<TestUserData> record) { SetUserData(std::move(record)); }
    ValueDictionary& ScratchEventData() { return eventData; }
};

// A second tracker type, so a settings file can list two test trackers with their own records.
class OtherTestTracker final : public TestTracker {
public:
    // With its own key this tracker does not share a store entry with TestTracker, so the two
    // records cannot overwrite each other.
    OtherTestTracker() { key = "Other_Tracker_Data"; }
};

class SenderTracker final : public NoUserDataScriptableTracker {
public:
    void Send(std::string_view name, const ValueDictionary* data = nullptr,
              ETrackingEndpoint endPoint = ETrackingEndpoint::AMPLITUDE) {
        TrackEvent(name, data, endPoint);
    }
};

// Returned by value, so a harness can edit its own copy. The tracker entries are asset paths
// without the "settings/" prefix under which the harness adds the assets.
inline Json DefaultSettingsFields() {
    return Json{
        {"enableAmplitudeAndroid", true},  {"enableFacebookAndroid", true},
        {"enableFirebaseAndroid", false},  {"enableAdjustAndroid", true},
        {"maxWaitForInstallParameters", 10}, {"simulateDelayForInstallParameters", 0},
        {"trackers", Json::array({"Analytics/AnalyticsModuleTracker", "Analytics/TestTracker"})},
    };
}

inline constexpr const char* ADVERTISING_ID = "38400000-8cf0-11bd-b23e-10b96e40000d";

// One runtime prepared for the whole module. The store is the runtime's in-memory one.
struct ModuleHarness {
    // Members are built in this order and destroyed in reverse: the scope needs the runtime to
    // exist and must end before it, and the references below are looked up in it.
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::Assets& assets = rt->Static<Engine::Assets>();
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();
    Engine::FakeProductAnalyticsSdk* amplitude = nullptr;
    Engine::FakeAttributionSdk* adjust = nullptr;
    Engine::FakeSocialSdk* social = nullptr;
    Engine::FakeEventAnalyticsSdk* firebase = nullptr;
    Json settingsFields = DefaultSettingsFields();

    ModuleHarness() {
        // The names given here are the ones the "type" member of the JSON assets below uses, so a
        // new test tracker needs both a registration and an asset.
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        registry->RegisterSettings<AnalyticsModuleSettings>("AnalyticsModuleSettings");
        registry->RegisterSettings<AnalyticsModuleTracker>("AnalyticsModuleTracker");
        registry->RegisterSettings<NoUserDataScriptableTracker>("NoUserDataScriptableTracker");
        registry->RegisterSettings<TestTracker>("TestTracker");
        registry->RegisterSettings<OtherTestTracker>("OtherTestTracker");
        registry->RegisterSettings<SenderTracker>("SenderTracker");
        QModules::UserConsent::RegisterConsentTypes(*registry);
        assets.AddTextAsset("project", R"({"layers": ["Default"]})");
        assets.AddTextAsset("settings/Analytics/AnalyticsModuleTracker", R"({"type": "AnalyticsModuleTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/TestTracker", R"({"type": "TestTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/OtherTestTracker", R"({"type": "OtherTestTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/SenderTracker", R"({"type": "SenderTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/NoUserData", R"({"type": "NoUserDataScriptableTracker", "fields": {}})");
        assets.AddTextAsset("settings/User Consent/Settings", R"({"type": "UserConsentSettings", "fields": {}})");
        // The path is not expected to exist, so what a test loads has to be added as a text asset.
        // That also works after this call, as WriteSettings does.
        assets.Configure("/nonexistent-content", registry);

        auto& sdks = rt->Static<Engine::Sdks>();
        Engine::FakeSdkSet fakes = Engine::FakeSdkSet::InstallInto(sdks);
        amplitude = fakes.amplitude;
        adjust = fakes.adjust;
        social = fakes.social;
        firebase = fakes.firebase;
        rt->Static<Engine::AdvertisingId>().SetSource(std::make_unique<Engine::FakeAdvertisingIdSource>(
            Engine::FakeAdvertisingIdSource::Reply{ADVERTISING_ID, true, ""}));
    }
    // A destructor's body runs before the members are destroyed, so `rt` is still alive while the
    // threads are joined.
    ~ModuleHarness() {
        // The fake's threads hold the SDK's callback; they end before the runtime goes.
        if (adjust) adjust->JoinThreads();
    }

    // Writes the settings asset from `settingsFields` (call before Start).
    void WriteSettings() {
        assets.AddTextAsset("settings/Analytics/Settings",
                            Json{{"type", "AnalyticsModuleSettings"}, {"fields", settingsFields}}.dump());
    }

    // Writes the settings itself, so a test only has to edit `settingsFields` first; a later edit
    // has no effect on the asset until it is written again.
    Engine::Task<void> Start() {
        WriteSettings();
        return AnalyticsModule::Initialize(std::nullopt);
    }
    // Starts and steps until the session has started (the module may still wait for install
    // parameters).
    bool StartUntilInitialized(int maxFrames = 600) {
        // The task is dropped and progress is judged by the flag alone, so a start that does not
        // get there shows up as false after `maxFrames`.
        Start();
        return StepUntil(rt, [] { return AnalyticsModule::isInitialized(); }, maxFrames);
    }
    // Starts and steps until the module runs (its per-frame steps are on).
    bool StartAndRun(int maxFrames = 2000) {
        Start();
        return StepUntil(rt, [&] { return Running(); }, maxFrames);
    }
    bool Running() {
        AnalyticsModule* m = AnalyticsModule::instance();
        // The instance may be missing before the start, hence the null test first. Being
        // initialized is not enough: the module may be initialized yet not enabled while it waits
        // for install parameters.
        return m && m->IsEnabled() && AnalyticsModule::isInitialized();
    }

    AnalyticsModule& Module() { return Require(AnalyticsModule::instance(), "the analytics module"); }
    TestTracker& Tracker() {
        return Require(assets.LoadSettings<TestTracker>("Analytics/TestTracker"), "the test tracker");
    }
    AnalyticsModuleTracker& SessionTracker() {
        return Require(assets.LoadSettings<AnalyticsModuleTracker>("Analytics/AnalyticsModuleTracker"),
                       "the session tracker");
    }
    // The fields set here have distinct values, so a mix-up between two of them shows in a
    // comparison. Only the network can be chosen by the caller.
    Engine::Attribution SomeAttribution(std::string network = "Instagram Installs") {
        Engine::Attribution a;
        a.adid = "adid-1";
        a.network = std::move(network);
        a.adgroup = "group-1";
        a.campaign = "campaign-1";
        a.creative = "creative-1";
        a.clickLabel = "label-1";
        a.trackerName = "tracker name";
        a.trackerToken = "tok123";
        return a;
    }
};

}  // namespace AnalyticsTesting
