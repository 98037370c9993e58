#include "modules/analytics/AnalyticsModule.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "modules/analytics/AnalyticsStatics.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/DateTime.h"
#include "modules/analytics/core/UserDataLoader.h"
#include "modules/consent/AAdvertisingIdentifier.h"
#include "modules/consent/UserConsentModule.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

namespace {
const char* TrueFalse(bool value) { return value ? "True" : "False"; }
}  // namespace

AnalyticsStatics& GetAnalyticsStatics() { return Engine::CurrentRuntime().Static<AnalyticsStatics>(); }

// Falls back to the default settings while none are loaded, so callers get a usable reference even
// before start-up.
const AnalyticsModuleSettings& AnalyticsSettingsOrDefaults() {
    AnalyticsStatics& statics = GetAnalyticsStatics();
    return statics.settings ? *statics.settings : statics.defaults;
}

bool AnalyticsModule::isInitialized() { return GetAnalyticsStatics().isInitialized; }
AnalyticsModuleSettings* AnalyticsModule::settings() { return GetAnalyticsStatics().settings; }
AnalyticsModule* AnalyticsModule::instance() { return GetAnalyticsStatics().m_instance.Get(); }

// ---------------------------------------------------------------- start-up

Engine::Task<void> AnalyticsModule::Initialize(std::optional<std::string> customUserId) {
    Engine::Task<void> chain = InternalInitialize(std::move(customUserId));
    try {
        // A failure in start-up, such as the missing settings asset that GetTrackers reports,
        // surfaces at this await. It is logged here and not passed on to the caller.
        co_await chain;
    } catch (const Engine::TaskCanceledException&) {
        AnalyticsDebug::LogWarning("Initialization Canceled!");
    } catch (const std::exception& e) {
        AnalyticsDebug::LogException(e);
    }
}

Engine::Task<void> AnalyticsModule::InternalInitialize(std::optional<std::string> customUserId) {
    AnalyticsStatics& statics = GetAnalyticsStatics();
    if (statics.isInitialized) {
        AnalyticsDebug::LogError("Analytics Module was already initialized!");
        co_return;
    }
    Engine::GameObject& object = Engine::CurrentRuntime().CreateGameObject(std::string(OBJECT_NAME));
    AnalyticsModule& module = object.AddComponent<AnalyticsModule>();
    // Published before the first wait, so instance() finds the module while start-up is still
    // running.
    statics.m_instance.Reset(&module);
    co_await module.InstanceInitialize(std::move(customUserId));
}

Engine::Task<void> AnalyticsModule::InstanceInitialize(std::optional<std::string> customUserId) {
    // Waits resume on the main thread; one that wakes after the module is gone stops here.
    Engine::Ref<AnalyticsModule> self(this);
    Engine::Runtime& runtime = GetRuntime();
    runtime.DontDestroyOnLoad(GetGameObject());
    // Stays disabled until the last step of this function. Update and LateUpdate use the session
    // tracker and the event queue without null checks, and neither exists yet.
    SetEnabled(false);

    AnalyticsStatics& statics = GetAnalyticsStatics();
    // The result may be null; GetTrackers checks it and throws, which ends the start-up.
    statics.settings = AnalyticsModuleSettings::Load();
    // Events that an earlier run could not send come back here and go out before new ones.
    m_eventsToTrack = TrackEventCacheDataQueue::Load();
    m_installParameters = UserDataLoader::Load<InstallParameters>(InstallParameters::STORE_KEY);
    AnalyticsDebug::Log(fmt::format("Pending events? {}\nhave install parameters been received? {}",
                                    m_eventsToTrack->Count(), TrueFalse(m_installParameters->haveBeenReceived())));
    GetTrackers();

    // The handlers capture this, so their ids are kept and OnDestroy removes them.
    m_revenueHandlerId = AScriptableTracker<>::AddRevenueTrackedHandler(
        [this](std::string_view itemId, int quantity, float price) { TrackRevenue(itemId, quantity, price); });
    m_eventHandlerId = AScriptableTracker<>::AddEventTrackedHandler(
        [this](std::string_view name, const Engine::ValueDictionary* data, ETrackingEndpoint endPoint) {
            OnEvenTracked(name, data, endPoint);
        });
    // Needs GetTrackers to have run: the Adjust adapter takes a reference to the session tracker.
    CreateAdapters(customUserId);

    UserConsent::AAdvertisingIdentifier& advertisingIdentifier = UserConsent::UserConsentModule::advertisingIdentifier();
    std::string advertisingId = co_await advertisingIdentifier.GetAsync();
    // The module may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self) co_return;
    // Both uses of the advertising identifier come before the SDKs are initialized and the session
    // starts, so those steps already see the consent and the id.
    m_facebook->SetCollectAdvertiserID(advertisingIdentifier.isTrackingAllowed());
    m_analyticsTracker->SetIDFA_GAID(advertisingId);

    m_amplitude->Initialize();
    m_firebase->Initialize();
    m_facebook->Initialize();
    // Starts the wait for install parameters, which an attribution, the timeout or the disabled
    // form brings to an end.
    m_adjust->Initialize(*m_installParameters);

    m_analyticsTracker->StartSession();
    // From here on pause and quit are handled, although the component is still disabled. Events
    // raised before the install parameters can be sent go to the stored queue.
    statics.isInitialized = true;
    // What trackers raised before the start reaches the module only now: the adapters exist and
    // a session left open by an earlier run has been closed, so held events join the new one.
    AScriptableTracker<>::HandOverHeld();
    for (AScriptableTracker<>* tracker : m_trackers) tracker->Initialize();

    co_await m_installParameters->waitUntilCanBeSent();
    if (!self) co_return;
    // Enabling lets LateUpdate begin to empty the queue.
    SetEnabled(true);
}

void AnalyticsModule::GetTrackers() {
    AnalyticsDebug::Log("Getting Trackers");
    AnalyticsModuleSettings* current = settings();
    if (!current)
        throw std::runtime_error("The analytics settings asset \"" + std::string(AnalyticsModuleSettings::SETTINGS_RESOURCE_PATH) +
                                 "\" is missing");
    m_trackers.clear();
    for (AScriptableTracker<>* tracker : current->trackers) {
        // An empty entry is dropped here, so the loops over m_trackers can use each pointer
        // without a check.
        if (tracker) m_trackers.push_back(tracker);
        else AnalyticsDebug::LogError("The settings list an empty tracker; it is left out");
    }
    m_analyticsTracker = nullptr;
    // Searched before sorting, so with several session trackers the first one in the settings'
    // order is taken.
    for (AScriptableTracker<>* tracker : m_trackers) {
        if (auto* sessionTracker = dynamic_cast<AnalyticsModuleTracker*>(tracker)) {
            m_analyticsTracker = sessionTracker;
            break;
        }
    }
    if (!m_analyticsTracker) throw std::runtime_error("The analytics settings list no AnalyticsModuleTracker");
    // Lower values come first: 5, -1, 0 becomes -1, 0, 5. The sort is not stable, so trackers with
    // equal values have no guaranteed order between them.
    std::sort(m_trackers.begin(), m_trackers.end(), [](const AScriptableTracker<>* a, const AScriptableTracker<>* b) {
        return a->executionOrder() < b->executionOrder();
    });
}

void AnalyticsModule::CreateAdapters(const std::optional<std::string>& customUserId) {
    // The adapters keep references to these settings. Each pointer receives either the working or
    // the disabled form, so later code calls them without null checks.
    const AnalyticsModuleSettings& s = *settings();
    if (s.enableAmplitudeAndroid) m_amplitude = std::make_unique<AmplitudeAdapterEnabled>(s, customUserId);
    else m_amplitude = std::make_unique<AmplitudeAdapterDisabled>();
    if (s.enableFirebaseAndroid) m_firebase = std::make_unique<FirebaseAdapterEnabled>();
    else m_firebase = std::make_unique<FirebaseAdapterDisabled>();
    if (s.enableFacebookAndroid) m_facebook = std::make_unique<FacebookAdapterEnabled>(s);
    else m_facebook = std::make_unique<FacebookAdapterDisabled>();
    if (s.enableAdjustAndroid)
        m_adjust = std::make_unique<AdjustAdapterEnabled>(
            s, *m_analyticsTracker, [this](const Engine::Attribution& attribution) { OnAdjustAttributionChanged(attribution); });
    else
        m_adjust = std::make_unique<AdjustAdapterDisabled>();
}

void AnalyticsModule::OnDestroy() {
    // An id of 0 means nothing was registered, as when start-up failed early. Resetting the ids
    // makes a second call harmless.
    if (m_eventHandlerId) AScriptableTracker<>::RemoveEventTrackedHandler(m_eventHandlerId);
    if (m_revenueHandlerId) AScriptableTracker<>::RemoveRevenueTrackedHandler(m_revenueHandlerId);
    m_eventHandlerId = m_revenueHandlerId = 0;
}

// ---------------------------------------------------------------- attribution, pause, quit, frames

void AnalyticsModule::OnAdjustAttributionChanged(const Engine::Attribution& attribution) {
    // The Adjust adapter calls this from its main-thread loop, so the tracker and the parameters
    // are used here without a lock. An exception is logged by that loop and does not stop it.
    m_analyticsTracker->OnInstallParametersReceived();
    m_installParameters->UpdateWithAdjustAttribution(attribution);
}

void AnalyticsModule::OnApplicationPause(bool paused) {
    // Repeated notifications of the same state are ignored, so a session is not paused or resumed
    // twice in a row.
    if (!isInitialized() || paused == m_isApplicationPaused) return;
    m_isApplicationPaused = paused;
    // One tracker with an active interruption token is enough to leave the session alone. The
    // answer is taken before the trackers are notified, so a token that changes in OnPauseChanged
    // does not affect this call.
    bool controlled = std::any_of(m_trackers.begin(), m_trackers.end(),
                                  [](AScriptableTracker<>* t) { return t->interruptionToken().isActive; });
    AnalyticsDebug::Log(fmt::format("{}({}): {} = {}", "OnApplicationPause", TrueFalse(paused),
                                    "isControlledInterruption", TrueFalse(controlled)));
    // Resuming comes before the trackers are told and pausing comes after, so in both directions
    // their OnPauseChanged runs on the active side of the session change.
    if (!controlled && !paused) m_analyticsTracker->ResumeSession();
    for (AScriptableTracker<>* tracker : m_trackers) tracker->OnPauseChanged(paused);
    if (!controlled && paused) {
        m_analyticsTracker->PauseSession();
        m_amplitude->UploadEvents();
        // A paused app may be killed without quitting: the pause time must be on disk.
        GetRuntime().Static<Engine::StoreService>().Get().Flush();
    }
}

void AnalyticsModule::OnApplicationQuit() {
    if (!isInitialized()) return;
    // The tracker goes first, so what it raises on quitting can still be part of the upload.
    m_analyticsTracker->OnQuit();
    m_amplitude->UploadEvents();
}

void AnalyticsModule::Update() { m_analyticsTracker->UpdateTimeSpentInGame(GetRuntime().Time().deltaTime); }

// One queued event is sent per frame, which spreads a long backlog over many frames.
void AnalyticsModule::LateUpdate() { TrackPendingEvent(); }

// ---------------------------------------------------------------- pipeline

int64_t AnalyticsModule::OpenSessionId() const {
    if (!m_analyticsTracker->hasOpenSession()) return 0;
    // A session is known by its start, in milliseconds since the epoch.
    int64_t ticks = DateTime::FromBinary(m_analyticsTracker->record().lastSessionDateTime).Ticks();
    return (ticks - DateTime::TICKS_AT_UNIX_EPOCH) / (TimeSpan::TICKS_PER_SECOND / 1000);
}

Engine::EventMoment AnalyticsModule::Now() const {
    auto now = GetRuntime().UtcNow().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), OpenSessionId()};
}

void AnalyticsModule::OnEvenTracked(std::string_view eventName, const Engine::ValueDictionary* eventData,
                                    ETrackingEndpoint endPoint) {
    // Stamped now: an event held back (for the session or for install parameters) keeps the
    // moment and the session it happened in.
    Engine::EventMoment moment = Now();
    if (m_analyticsTracker->hasOpenSession()) {
        TrackEvent(eventName, eventData, endPoint, moment);
        // Sent by index: sending never adds to this list while the session is open. They join
        // this session, the first open since they happened.
        for (size_t i = 0; i < m_eventsBeforeSession.size(); ++i) {
            const EventCache& held = m_eventsBeforeSession[i];
            Engine::EventMoment heldMoment{held.moment.timeMs, moment.sessionId};
            TrackEvent(held.eventName, held.eventData ? &*held.eventData : nullptr, held.endPoint, heldMoment);
        }
        m_eventsBeforeSession.clear();
        return;
    }
    EventCache held{std::string(eventName), std::nullopt, endPoint, moment};
    if (eventData) held.eventData.emplace().CopyFrom(*eventData);
    m_eventsBeforeSession.push_back(std::move(held));
}

void AnalyticsModule::TrackEvent(std::string_view eventName, const Engine::ValueDictionary* eventData,
                                 ETrackingEndpoint endPoint, Engine::EventMoment moment) {
    if (AnalyticsDebug::IsEnabled())
        AnalyticsDebug::Log(fmt::format(
            "TrackEvent [{}]: {} :: Install Parameters: Have been received? {} :: Can be sent? {}", EndpointName(endPoint),
            eventName, TrueFalse(m_installParameters->haveBeenReceived()), TrueFalse(m_installParameters->canBeSent())));
    // The caller's map may be one of the held copies; it is read before the scratch maps change.
    if (eventData) m_eventDataDict.CopyFrom(*eventData);
    else m_eventDataDict.Clear();
    m_userDataDict.Clear();
    for (AScriptableTracker<>* tracker : m_trackers) {
        tracker->OnBeforeTrackEvent(eventName);
        tracker->PopulateExtraEventData(eventName, m_eventDataDict);
        tracker->GetUserData().Populate(m_userDataDict);
    }
    if (m_installParameters->canBeSent() && m_eventsToTrack->Count() == 0) {
        InternalTrackEvent(eventName, m_userDataDict, m_eventDataDict, endPoint, moment);
        return;
    }
    m_eventsToTrack->Enqueue(eventName, &m_eventDataDict, &m_userDataDict, endPoint, moment);
    m_eventsToTrack->Save();
}

void AnalyticsModule::InternalTrackEvent(std::string_view eventName, Engine::ValueDictionary& userDataDict,
                                         Engine::ValueDictionary& eventData, ETrackingEndpoint endPoint,
                                         const Engine::EventMoment& moment) {
    if (AnalyticsDebug::IsEnabled())
        AnalyticsDebug::Log("InternalTrackEvent [" + EndpointName(endPoint) + "]: " + std::string(eventName) +
                            "\nEventData:\n" + LogDictionary(eventData));
    switch (endPoint) {
        case ETrackingEndpoint::ADJUST: m_adjust->TrackEvent(eventName, eventData); break;
        case ETrackingEndpoint::FIREBASE: m_firebase->TrackEvent(eventName, eventData); break;
        case ETrackingEndpoint::AMPLITUDE:
            m_installParameters->Populate(userDataDict);
            m_amplitude->TrackEvent(eventName, eventData, userDataDict, moment);
            break;
    }
}

void AnalyticsModule::TrackPendingEvent() {
    if (m_eventsToTrack->Count() == 0 || !m_installParameters->canBeSent()) return;
    TrackEventCacheData& entry = m_eventsToTrack->Dequeue();
    std::string eventName = entry.eventName;
    ETrackingEndpoint endPoint = entry.endPoint;
    // An entry saved before events kept their moment is sent as of now.
    Engine::EventMoment moment = Now();
    if (entry.timeMs > 0) moment.timeMs = entry.timeMs;
    if (entry.sessionId > 0) moment.sessionId = entry.sessionId;
    Engine::ValueDictionary userData = entry.GetUserData();
    Engine::ValueDictionary eventData = entry.GetEventData();
    AnalyticsDebug::Log(fmt::format("Track Pending Event: {} :: Remaining: {}", eventName, m_eventsToTrack->Count()));
    InternalTrackEvent(eventName, userData, eventData, endPoint, moment);
    m_eventsToTrack->Save();
}

void AnalyticsModule::TrackRevenue(std::string_view itemId, int quantity, float priceInUSD) {
    AnalyticsDebug::Log(fmt::format("TrackRevenue [{}]:\nQuantity: {}\nPrice in USD: {}", itemId, quantity, priceInUSD));
    // Revenue skips the session check, the trackers' extra data and the stored queue, and goes to
    // this one adapter.
    m_amplitude->TrackRevenue(itemId, quantity, priceInUSD);
}

// ---------------------------------------------------------------- user data

const Engine::ValueDictionary& AnalyticsModule::GetAllUserData() {
    AnalyticsStatics& statics = GetAnalyticsStatics();
    // One shared map is refilled on each call, so a returned reference shows new contents after
    // the next call. Copy it to keep a snapshot.
    statics.m_allUserData.Clear();
    AnalyticsModule* module = statics.m_instance.Get();
    if (statics.isInitialized && module) {
        for (AScriptableTracker<>* tracker : module->m_trackers) tracker->GetUserData().Populate(statics.m_allUserData);
        // Added after the trackers' data, in the same order as for an event sent to AMPLITUDE.
        module->m_installParameters->Populate(statics.m_allUserData);
    } else {
        // Before start-up has finished, the caller gets an empty map along with this error.
        Engine::Debug::LogError("Analytics Module needs to be initialized!");
    }
    return statics.m_allUserData;
}

Engine::AnyValue AnalyticsModule::GetUserData(std::string_view key) {
    const Engine::ValueDictionary& all = GetAllUserData();
    // Returned by value, so the result does not depend on the shared map that the next call
    // clears.
    if (const Engine::AnyValue* value = all.Find(key)) return *value;
    AnalyticsDebug::Log("Not found value for key: " + std::string(key));
    return {};
}

std::string AnalyticsModule::LogDictionary(const Engine::ValueDictionary& dict) {
    // The shared buffer keeps its capacity between calls, and the return makes a copy, so the
    // caller's text is unaffected by later use. Each entry becomes a line such as "level: 3".
    std::string& builder = GetAnalyticsStatics().m_stringBuilder;
    builder.clear();
    for (const auto& entry : dict) {
        builder += entry.key;
        builder += ": ";
        entry.value.AppendText(builder);
        builder += '\n';
    }
    return builder;
}

}  // namespace QModules::Analytics
