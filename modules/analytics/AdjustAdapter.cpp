/*
 * Sends events to the attribution SDK and brings its attributions back to the main thread.
 * Initialize builds the configuration, launches two coroutines and then starts the SDK: one ends
 * the wait for install parameters, the other loops over the mailbox and calls the handler. The
 * mailbox mutex guards the state shared with the SDK's thread, while m_alive tells a coroutine
 * that wakes late that the adapter is gone. TrackEvent filters by name, takes revenue out of the
 * parameters, sends the event and then records a progression event in the store.
 */
#include "modules/analytics/AdjustAdapter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "modules/analytics/AnalyticsModuleTracker.h"
#include "modules/analytics/InstallParameters.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "modules/analytics/core/EProgressionEvent.h"
#include "modules/analytics/core/JsonListUtility.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdk/Sdks.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

namespace {

// Milliseconds from authored seconds, saturating instead of overflowing.
int ToMilliseconds(double milliseconds) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(milliseconds > 0)) return 0;
    // The bound is tested before the cast, because converting a double beyond the int range is
    // undefined behaviour.
    return milliseconds >= double(INT_MAX) ? INT_MAX : int(milliseconds);
}

// The revenue amount: a number, or its decimal text (how the pending queue gives it back).
std::optional<double> AsAmount(const Engine::AnyValue& value) {
    // Each stored type is tried in turn; an integer 5 gives 5.0.
    if (auto* d = value.Get<double>()) return *d;
    if (auto* f = value.Get<float>()) return double(*f);
    if (auto* i = value.Get<int32_t>()) return double(*i);
    if (auto* l = value.Get<int64_t>()) return double(*l);
    if (auto* text = value.Get<std::string>()) {
        double amount = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), amount);
        // The text counts only if it is consumed to its end: "4.99" gives 4.99, while "4.99 USD"
        // gives no amount. from_chars also accepts "inf" and "nan", hence the check for a finite
        // value.
        if (error == std::errc() && end == text->data() + text->size() && std::isfinite(amount)) return amount;
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- mailbox

void AdjustAdapterEnabled::Mailbox::Deliver(const Engine::Attribution& attribution) {
    std::shared_ptr<Engine::TaskCompletionSource<Engine::Attribution>> wait;
    {
        std::lock_guard lock(mutex);
        // Without an open wait the attribution joins the backlog, and the next call of NextWait
        // takes it from there.
        if (!current || currentFulfilled) {
            backlog.push_back(attribution);
            return;
        }
        // Marked under the lock, so a second attribution arriving before the next NextWait goes to
        // the backlog instead of to a completion that already has its result.
        currentFulfilled = true;
        wait = current;
    }
    // Completed after the lock is released: a continuation that ran inside this call and came back
    // to NextWait would otherwise lock the same non-recursive mutex twice.
    wait->TrySetResult(attribution);
}

Engine::Task<Engine::Attribution> AdjustAdapterEnabled::Mailbox::NextWait() {
    auto wait = std::make_shared<Engine::TaskCompletionSource<Engine::Attribution>>();
    std::lock_guard lock(mutex);
    current = wait;
    // A waiting attribution fulfils the new wait at once, oldest first. With A and B in the
    // backlog, this call returns A and leaves B for the next one.
    currentFulfilled = !backlog.empty();
    if (currentFulfilled) {
        wait->TrySetResult(std::move(backlog.front()));
        backlog.pop_front();
    }
    return wait->GetTask();
}

bool AdjustAdapterEnabled::Mailbox::CurrentFulfilled() {
    std::lock_guard lock(mutex);
    return current && currentFulfilled;
}

void AdjustAdapterEnabled::Mailbox::Close() {
    std::shared_ptr<Engine::TaskCompletionSource<Engine::Attribution>> wait;
    {
        std::lock_guard lock(mutex);
        // When the wait already has its result there is nothing to cancel; the loop then stops at
        // its own m_alive check.
        if (!current || currentFulfilled) return;
        currentFulfilled = true;
        wait = current;
    }
    wait->TrySetCanceled();
}

// ---------------------------------------------------------------- adapter

AdjustAdapterEnabled::AdjustAdapterEnabled(const AnalyticsModuleSettings& settings,
                                           AnalyticsModuleTracker& analyticsTracker,
                                           AttributionChanged onAttributionChanged)
    : m_settings(settings), m_analyticsTracker(analyticsTracker), m_onAttributionChanged(std::move(onAttributionChanged)) {
    // The list of progression events already sent is read back from the store, so the
    // once-per-install rule holds across runs.
    std::string stored = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetString(PROGRESSION_EVENTS_TRACKED_KEY, "{}");
    m_progressionEventsTracked = JsonListUtility::FromJson<std::string>(stored);
}

AdjustAdapterEnabled::~AdjustAdapterEnabled() {
    *m_alive = false;
    // The flag is cleared before the wait is cancelled, so a coroutine woken by the cancellation
    // already sees that the adapter is gone.
    m_attributionChangedCompletion->Close();
}

void AdjustAdapterEnabled::Initialize(InstallParameters& installParameters) {
    AnalyticsDebug::Log("Initialize Adjust");
    Engine::Runtime& runtime = Engine::CurrentRuntime();
    Engine::GameObject& receiver = runtime.CreateGameObject(std::string(RECEIVER_OBJECT_NAME));
    receiver.AddComponent<Engine::AttributionReceiver>();
    // The SDK addresses this object by name for the rest of the run; a scene load must not take it.
    runtime.DontDestroyOnLoad(receiver);

    Engine::AttributionConfig config(m_settings.adjustAndroidAppToken, m_settings.adjustEnvironment, true);
    config.logLevel = m_settings.adjustLogLevel;
    config.sendInBackground = true;
    config.eventBuffering = true;
    config.urlStrategy = std::string(URL_STRATEGY);
    config.needsCost = true;
    // The SDK may call this after the adapter is gone: it holds the mailbox, not the adapter.
    std::weak_ptr<Mailbox> mailbox = m_attributionChangedCompletion;
    config.attributionChanged = [mailbox](const Engine::Attribution& attribution) {
        if (auto box = mailbox.lock()) box->Deliver(attribution);
    };
    config.receiverObjectName = receiver.Name();

    // Both coroutines are launched before the SDK starts, so the mailbox has its reader by the
    // time the first attribution can arrive.
    CheckForAttributionTimeout(installParameters);
    SynchronizeAttributionChangedWithMainThread(m_onAttributionChanged);
    runtime.Static<Engine::Sdks>().Attribution().Start(config);
}

void AdjustAdapterEnabled::AttributionChangedDelegate(const Engine::Attribution& attribution) {
    m_attributionChangedCompletion->Deliver(attribution);
}

Engine::Task<void> AdjustAdapterEnabled::CheckForAttributionTimeout(InstallParameters& installParameters) {
    // Whole seconds: 10.9 waits 10 s.
    std::shared_ptr<bool> alive = m_alive;
    // These copies live in the coroutine frame. After the delay the members may no longer exist,
    // so the flag is tested before anything else is touched.
    std::shared_ptr<Mailbox> mailbox = m_attributionChangedCompletion;
    double seconds = std::trunc(double(m_settings.maxWaitForInstallParameters));
    co_await Engine::Delay(ToMilliseconds(seconds * 1000.0));
    if (!*alive) co_return;
    // True just while an attribution is on its way to the handler. Once the handler has run, the
    // loop has opened a new unfulfilled wait, and this check lets the code below go on.
    if (mailbox->CurrentFulfilled()) co_return;
    // The condition covers the log line alone; Timeout is called in either case.
    if (!installParameters.canBeSent())
        AnalyticsDebug::Log(fmt::format("No install parameters after {} s: events are sent without them", seconds));
    installParameters.Timeout();
}

Engine::Task<void> AdjustAdapterEnabled::SynchronizeAttributionChangedWithMainThread(
    AttributionChanged onAttributionChanged) {
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<Mailbox> mailbox = m_attributionChangedCompletion;
    for (;;) {
        // A cancelled wait throws here, outside the try block below, and so leaves the loop.
        Engine::Attribution attribution = co_await mailbox->NextWait();
        if (!*alive) co_return;
        // The simulated delay holds up the hand-over, not the SDK: attributions arriving meanwhile
        // collect in the backlog. The flag is tested again afterwards, since the adapter can go
        // away during this wait too.
        co_await Engine::Delay(ToMilliseconds(double(m_settings.simulateDelayForInstallParameters) * 1000.0));
        if (!*alive) co_return;
        try {
            onAttributionChanged(attribution);
        } catch (const std::exception& e) {
            // The loop must outlive a failing handler, or every later attribution is lost.
            AnalyticsDebug::LogException(e);
        }
    }
}

bool AdjustAdapterEnabled::IsProgressionEvent(std::string_view eventName) {
    return ParseProgressionEvent(eventName).has_value();
}

bool AdjustAdapterEnabled::CanTrackProgressionEvent(std::string_view eventName) {
    // Day 3 still passes and day 4 does not, whether or not the event was sent before.
    if (m_analyticsTracker.daysAfterInstall() > MAX_PROGRESSION_DAY) return false;
    return std::find(m_progressionEventsTracked.begin(), m_progressionEventsTracked.end(), eventName) ==
           m_progressionEventsTracked.end();
}

bool AdjustAdapterEnabled::CanTrackEvent(std::string_view eventName) {
    // Names that do not parse as progression events have no limit on days or repeats.
    return IsProgressionEvent(eventName) ? CanTrackProgressionEvent(eventName) : true;
}

void AdjustAdapterEnabled::TrackEvent(std::string_view eventName, Engine::ValueDictionary& parameters) {
    if (!CanTrackEvent(eventName)) return;
    Engine::AttributionEvent event{std::string(eventName)};
    // Revenue comes first because it removes its entries from the parameters; in the other order
    // they would also go out as callback parameters.
    TrackRevenue(event, parameters);
    AddCallbackParameters(event, parameters);
    Engine::CurrentRuntime().Static<Engine::Sdks>().Attribution().TrackEvent(event);
    // Recorded after the send, so a run that ends between the two steps repeats the event rather
    // than losing it.
    TrackProgressionEvent(eventName);
}

void AdjustAdapterEnabled::TrackRevenue(Engine::AttributionEvent& event, Engine::ValueDictionary& parameters) {
    const Engine::AnyValue* price = parameters.Find("price");
    // Without a price the event has no revenue, and any currency or transactionId entry stays
    // among the callback parameters.
    if (!price) return;
    std::optional<double> amount = AsAmount(*price);
    if (!amount) {
        // Left among the callback parameters so nothing of the event is lost.
        AnalyticsDebug::LogError("Revenue of event '" + event.eventToken + "' is not a number: " + price->ToText());
        return;
    }
    const Engine::AnyValue* currency = parameters.Find("currency");
    // A missing currency is logged but does not hold back the revenue, which is then set with an
    // empty currency text.
    if (!currency || currency->IsNull())
        AnalyticsDebug::LogError("Revenue of event '" + event.eventToken + "' has no currency");
    event.SetRevenue(*amount, currency ? currency->ToText() : std::string());
    const Engine::AnyValue* transactionId = parameters.Find("transactionId");
    if (transactionId && !transactionId->IsNull()) event.SetTransactionId(transactionId->ToText());
    // Removed last, because the pointers found above point into this dictionary. A null
    // transactionId is dropped here as well, without being sent.
    parameters.Remove("price");
    parameters.Remove("currency");
    parameters.Remove("transactionId");
}

void AdjustAdapterEnabled::AddCallbackParameters(Engine::AttributionEvent& event,
                                                 const Engine::ValueDictionary& parameters) {
    for (const auto& entry : parameters)
        event.AddCallbackParameter(entry.key, entry.value.IsNull() ? std::string("null") : entry.value.ToText());
}

void AdjustAdapterEnabled::TrackProgressionEvent(std::string_view eventName) {
    if (!IsProgressionEvent(eventName)) return;
    m_progressionEventsTracked.emplace_back(eventName);
    Engine::SettingsStore& store = Engine::CurrentRuntime().Static<Engine::StoreService>().Get();
    // The whole list is written each time, replacing the stored text.
    store.SetString(PROGRESSION_EVENTS_TRACKED_KEY, JsonListUtility::ToJson(m_progressionEventsTracked, false));
    // Flushed at once: a lost record would send the milestone again after a crash.
    store.Flush();
}

void AdjustAdapterDisabled::Initialize(InstallParameters& installParameters) {
    AnalyticsDebug::Log("Skipping Adjust Initialization");
    // No attribution will come from this form, and the module's start-up waits until the install
    // parameters can be sent.
    installParameters.Timeout();
}

}  // namespace QModules::Analytics
