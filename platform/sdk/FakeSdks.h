/*
 * Tests put these objects in place of the real SDKs, run the code under test and then read the
 * public members to see what it did. FakeSdkSet hands the fakes to the Sdks holder and keeps plain
 * pointers for that reading. Only the attribution fake starts threads: Start or ReportFromThread
 * launches one that sleeps, calls the configured callback and then counts the delivery.
 * JoinThreads waits for those launched so far, after which their effects can be checked.
 */
#pragma once
// Recording fakes of the four outside SDKs, for tests. Each keeps every call in order. The
// attribution fake can answer from another thread after a delay the test chooses.

#include <atomic>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/EventAnalyticsSdk.h"
#include "platform/sdk/ProductAnalyticsSdk.h"
#include "platform/sdk/Sdks.h"
#include "platform/sdk/SocialSdk.h"

namespace Engine {

class FakeProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    // Holds its own copies, so a test can check which user properties applied to each event even
    // after they change.
    struct LoggedEvent {
        std::string name;
        ValueDictionary properties;
        ValueDictionary userProperties;  // the client's user properties when the event was logged
    };
    struct Revenue {
        std::string productId;
        int quantity;
        double price;
    };

    void SetLogging(bool enabled) override { logging = enabled, calls.push_back("SetLogging"); }
    void Init(std::string_view key) override { apiKey = std::string(key), calls.push_back("Init"); }
    void SetUserId(std::string_view id) override { userId = std::string(id), calls.push_back("SetUserId"); }
    void SetTrackingOptions(const TrackingOptions& options) override {
        trackingOptions = options;
        calls.push_back("SetTrackingOptions");
    }
    void ClearUserProperties() override {
        userProperties.Clear();
        calls.push_back("ClearUserProperties");
    }
    void SetUserProperties(const ValueDictionary& properties) override {
        // Merges into the properties already held; keys not named in this call stay until
        // ClearUserProperties.
        for (const auto& e : properties) userProperties.Set(e.key, e.value);
        calls.push_back("SetUserProperties");
    }
    void LogEvent(std::string_view name, const ValueDictionary& properties) override {
        LoggedEvent event{std::string(name), {}, {}};
        event.properties.CopyFrom(properties);
        event.userProperties.CopyFrom(userProperties);
        events.push_back(std::move(event));
        calls.push_back("LogEvent");
    }
    void UploadEvents() override { ++uploads, calls.push_back("UploadEvents"); }
    void LogRevenue(std::string_view productId, int quantity, double price) override {
        revenue.push_back({std::string(productId), quantity, price});
        calls.push_back("LogRevenue");
    }

    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& e : events) names.push_back(e.name);
        return names;
    }

    // One list for all methods, so a test can check order across them, such as Init coming before
    // SetUserId.
    std::vector<std::string> calls;
    // Empty until the setter is called, which tells "never set" from "set to false".
    std::optional<bool> logging;
    std::optional<std::string> apiKey, userId;
    TrackingOptions trackingOptions;
    ValueDictionary userProperties;
    std::vector<LoggedEvent> events;
    std::vector<Revenue> revenue;
    int uploads = 0;
};

class FakeAttributionSdk final : public AttributionSdk {
public:
    // The launched threads use this object, and destroying a std::thread that is still joinable
    // ends the process, so they are joined first.
    ~FakeAttributionSdk() override { JoinThreads(); }

    // A repeated Start replaces the configuration, and a scripted answer is launched again each
    // time. The configuration must be stored before Launch, which reads the callback from it.
    void Start(const AttributionConfig& startConfig) override {
        std::lock_guard lock(m_mutex);
        config.emplace(startConfig);
        ++starts;
        if (m_scripted) Launch(m_scripted->first, m_scripted->second);
    }
    void TrackEvent(const AttributionEvent& event) override { events.push_back(event); }

    // Start() will answer with `attribution` from another thread `delay` after it is called.
    void AnswerOnStart(Attribution attribution, std::chrono::milliseconds delay) {
        // Only stores the script, so it has to come before the Start it should answer; a later
        // call replaces it.
        m_scripted.emplace(std::move(attribution), delay);
    }
    // Reports an attribution (change) from another thread after `delay`. Needs Start first.
    void ReportFromThread(Attribution attribution, std::chrono::milliseconds delay = {}) {
        std::lock_guard lock(m_mutex);
        Launch(std::move(attribution), delay);
    }
    // Reports on the calling thread.
    void ReportNow(const Attribution& attribution) {
        // Does nothing before Start or without a callback, and does not add to ReportsDelivered.
        if (config && config->attributionChanged) config->attributionChanged(attribution);
    }
    int ReportsDelivered() const { return m_delivered; }
    bool DeliveredFromOtherThread() const { return m_fromOtherThread; }
    void JoinThreads() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            // The threads are taken out under the lock but joined outside it, so a callback that
            // calls ReportFromThread can still get the mutex.
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
    }

    std::optional<AttributionConfig> config;
    int starts = 0;
    std::vector<AttributionEvent> events;

private:
    // Needs m_mutex held and a configuration present.
    void Launch(Attribution attribution, std::chrono::milliseconds delay) {
        // Copied now, so a later Start that replaces the configuration does not change whom this
        // report reaches.
        auto callback = config->attributionChanged;
        auto caller = std::this_thread::get_id();
        m_threads.emplace_back([this, callback, attribution = std::move(attribution), delay, caller] {
            std::this_thread::sleep_for(delay);
            if (callback) callback(attribution);
            if (std::this_thread::get_id() != caller) m_fromOtherThread = true;
            // Raised after the callback returns, so a count of 1 means that one report was fully
            // handled. It rises even when no callback was set.
            ++m_delivered;
        });
    }

    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::optional<std::pair<Attribution, std::chrono::milliseconds>> m_scripted;
    std::atomic<int> m_delivered{0};
    std::atomic<bool> m_fromOtherThread{false};
};

// The shared call list shows whether the two privacy switches were set before Init, and the
// optionals show whether they were set at all.
class FakeSocialSdk final : public SocialSdk {
public:
    void SetAutoLogAppEventsEnabled(bool enabled) override {
        autoLogAppEvents = enabled;
        calls.push_back("SetAutoLogAppEventsEnabled");
    }
    void SetAdvertiserIdCollectionEnabled(bool enabled) override {
        advertiserIdCollection = enabled;
        calls.push_back("SetAdvertiserIdCollectionEnabled");
    }
    void Init(const SocialInitOptions& initOptions) override {
        options.emplace(initOptions);
        calls.push_back("Init");
    }

    std::vector<std::string> calls;
    std::optional<bool> autoLogAppEvents, advertiserIdCollection;
    std::optional<SocialInitOptions> options;
};

class FakeEventAnalyticsSdk final : public EventAnalyticsSdk {
public:
    void LogEvent(std::string_view name, const ValueDictionary& parameters) override {
        // The entry is added with an empty dictionary and then filled in place through CopyFrom.
        events.emplace_back(std::string(name), ValueDictionary{});
        events.back().second.CopyFrom(parameters);
    }
    std::vector<std::pair<std::string, ValueDictionary>> events;
};

// All four fakes, installed into a runtime's SDK holder (which owns them).
struct FakeSdkSet {
    // These pointers do not own the fakes: they are good only while the holder keeps them, so
    // installing another SDK in the same role may leave one dangling.
    FakeProductAnalyticsSdk* amplitude = nullptr;
    FakeAttributionSdk* adjust = nullptr;
    FakeSocialSdk* social = nullptr;
    FakeEventAnalyticsSdk* firebase = nullptr;

    static FakeSdkSet InstallInto(Sdks& sdks) {
        FakeSdkSet set;
        set.amplitude = Install<FakeProductAnalyticsSdk>(sdks, &Sdks::SetProductAnalytics);
        set.adjust = Install<FakeAttributionSdk>(sdks, &Sdks::SetAttribution);
        set.social = Install<FakeSocialSdk>(sdks, &Sdks::SetSocial);
        set.firebase = Install<FakeEventAnalyticsSdk>(sdks, &Sdks::SetEventAnalytics);
        return set;
    }

private:
    // The setter is a pointer to a member function of Sdks, which lets one template serve all four
    // roles.
    template <class Fake, class Setter>
    static Fake* Install(Sdks& sdks, Setter set) {
        auto fake = std::make_unique<Fake>();
        // Taken before the move, because afterwards the unique_ptr here is empty.
        Fake* raw = fake.get();
        (sdks.*set)(std::move(fake));
        return raw;
    }
};

}  // namespace Engine
