/*
 * Checks what the consent module reports to analytics: the record its tracker stores, the user
 * properties it adds and the events sent around the personalised-ads popup. Most tests load the
 * game's real content, answer the popup through its own controls and look at the events caught by
 * a listener together with the settings store. The order of storing and sending matters, so each
 * caught event also notes the consent entry as it stood at that moment. The last tests cover the
 * general module tracker and the fake tracker with small types of their own.
 */
#include <gtest/gtest.h>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/consent/AFakeAnalyticsTracker.h"
#include "modules/consent/AFakeAnalyticsUserData.h"
#include "modules/consent/AModuleAnalyticsTracker.h"
#include "modules/consent/ConsentTypes.h"
#include "modules/consent/PersonalizedAds.h"
#include "modules/consent/UserConsentModule.h"
#include "modules/consent/UserConsentPopup.h"
#include "modules/consent/UserConsentSettings.h"
#include "modules/consent/UserConsentTracker.h"
#include "platform/assets/Assets.h"
#include "platform/device/AdvertisingId.h"
#include "platform/store/StoreService.h"
#include "platform/ui/UiRegistry.h"
#include "tests/modules/consent/ConsentTestSupport.h"

namespace QModules::UserConsent {
namespace {

using Analytics::AScriptableTracker;
using Analytics::ETrackingEndpoint;
using ConsentTesting::HasEntry;
using ConsentTesting::Lines;
using ConsentTesting::Require;
using ConsentTesting::StepUntil;
using Engine::AnyValue;
using Engine::LogLevel;
using Engine::ValueDictionary;

constexpr const char* RECORD_KEY = "UserConsent_Analytics_UserData";
// Holds 1 after acceptance and 0 after denial. The entry is absent until the user has answered.
constexpr const char* ADS_KEY = "ALLOW_PERSONALIZED_ADS_1";
const std::string ANALYTICS_TAG(Analytics::AnalyticsDebug::TAG);

// An owned copy of one event. The name and the data reach the listener as a view and a pointer, so
// they are copied before the callback returns.
struct TrackedEvent {
    std::string name;
    std::vector<std::pair<std::string, AnyValue>> data;
    ETrackingEndpoint endPoint;
    // Empty if the consent entry did not exist when the event was sent, which is different from a
    // stored 0.
    std::optional<int> adsEntryWhenSent;
};

// The consent module on the game's content, with a listener standing in for the analytics module.
struct ConsentAnalyticsFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::Assets& assets = rt->Static<Engine::Assets>();
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();
    std::vector<TrackedEvent> events;
    int handler = 0;

    void SetUp() override {
        // The types are registered before Configure, since the content names them and must find
        // them in the registry.
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        Engine::RegisterUiTypes(*registry);
        RegisterConsentTypes(*registry);
        ASSERT_TRUE(assets.Configure(KNOCKOFF_CONTENT_DIR, registry));
        // The handler list is static and outlives the fixture. Since the lambda holds this, the
        // returned number is kept so that TearDown can remove it.
        handler = AScriptableTracker<>::AddEventTrackedHandler(
            [this](std::string_view name, const ValueDictionary* data, ETrackingEndpoint endPoint) {
                TrackedEvent event{std::string(name), {}, endPoint, {}};
                // An event may come without data, which leaves the copied list empty.
                if (data)
                    for (const auto& entry : *data) event.data.emplace_back(entry.key, entry.value);
                // Read inside the callback on purpose: after the popup has closed, the store could
                // no longer tell whether the event or the write came first.
                if (store.HasKey(ADS_KEY)) event.adsEntryWhenSent = store.GetInt(ADS_KEY);
                events.push_back(std::move(event));
            });
    }
    void TearDown() override { AScriptableTracker<>::RemoveEventTrackedHandler(handler); }

    UserConsentTracker& Tracker() {
        // The content's settings reference the tracker asset.
        return Require(Require(UserConsentSettings::Load(), "the consent settings").tracker(), "the consent tracker");
    }

    ValueDictionary UserProperties() {
        ValueDictionary properties;
        Tracker().GetUserData().Populate(properties);
        return properties;
    }

    // Shows the personalised-ads popup and answers it through the popup's own control.
    void AnswerAdsPopup(void (UserConsentPopup::*control)()) {
        // The popup object already exists when this call returns, so it can be looked up at once.
        // The task stays open until a control is used.
        auto shown = UserConsentModule::personalizedAds().ShowPopupAsync();
        auto* popup = rt->FindObjectOfType<UserConsentPopup>();
        // A failed ASSERT leaves only this helper, not the test that called it, so callers go on
        // to check the number of events themselves.
        ASSERT_NE(popup, nullptr);
        (popup->*control)();
        ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    }
};

TEST_F(ConsentAnalyticsFixture, TrackerRecordIsStoredUnderTheModuleNameWithOnlyItsKey) {
    auto& tracker = Tracker();
    EXPECT_EQ(tracker.storeKey(), RECORD_KEY);
    EXPECT_EQ(tracker.executionOrder(), 0);
    tracker.GetUserData();
    // The exact text is compared, so a member added to this record would change its stored shape
    // and fail here.
    EXPECT_EQ(store.GetString(RECORD_KEY), R"({"storeKey":"UserConsent_Analytics_UserData"})");
    EXPECT_EQ(Lines(rt, LogLevel::Info),
              std::vector<std::string>{ANALYTICS_TAG + "Creating new user (UserConsent_Analytics_UserData)\n" +
                                       R"({"storeKey":"UserConsent_Analytics_UserData"})"});
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
}

TEST_F(ConsentAnalyticsFixture, StoredRecordIsReadWithoutCreatingANewOne) {
    // The blank after the colon is not how the module writes its record, so only the content
    // matters when reading. An empty log shows that no new user was made.
    store.SetString(RECORD_KEY, R"({"storeKey": "UserConsent_Analytics_UserData"})");
    EXPECT_EQ(Tracker().GetUserData().storeKey, RECORD_KEY);
    EXPECT_TRUE(rt.Log().Captured().empty());
}

TEST(ConsentAnalyticsRecord, BrokenStoredRecordIsReplacedAndLogged) {
    // The first two texts do not parse. The third is valid JSON but no object, and the last has a
    // number where a text belongs. All four must end in the same single error line.
    for (const char* stored : {"{", "not json", "[1, 2]", R"({"storeKey": 5})"}) {
        SCOPED_TRACE(stored);
        // Each text gets its own runtime, so neither a record already loaded nor earlier log lines
        // can affect the next one.
        Testing::TestRuntime rt;
        Engine::Runtime::Scope scope(*rt);
        auto& assets = rt->Static<Engine::Assets>();
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        Engine::RegisterUiTypes(*registry);
        RegisterConsentTypes(*registry);
        ASSERT_TRUE(assets.Configure(KNOCKOFF_CONTENT_DIR, registry));
        // Must come before GetUserData, which reads the stored record.
        rt->Static<Engine::StoreService>().Get().SetString(RECORD_KEY, stored);

        Require(Require(UserConsentSettings::Load(), "the consent settings").tracker(), "the consent tracker").GetUserData();
        EXPECT_EQ(Lines(rt, LogLevel::Error),
                  std::vector<std::string>{ANALYTICS_TAG + "Old user, but serialization failed!"});
        EXPECT_EQ(rt->Static<Engine::StoreService>().Get().GetString(RECORD_KEY), R"({"storeKey":"UserConsent_Analytics_UserData"})");
        EXPECT_TRUE(rt.LogContains("Creating new user (UserConsent_Analytics_UserData)"));
    }
}

TEST_F(ConsentAnalyticsFixture, FreshInstallPropertiesInOrder) {
    ValueDictionary properties = UserProperties();
    ASSERT_EQ(properties.Count(), 3u);
    // Properties are checked by position, so their order is fixed too. Without any stored answer,
    // personalised ads count as allowed.
    EXPECT_EQ(properties.At(0).key, "ads_personalized");
    EXPECT_EQ(properties.At(0).value, AnyValue(true));
    EXPECT_EQ(properties.At(1).key, "user_consent_module_version");
    EXPECT_EQ(properties.At(1).value, AnyValue("1.3.9"));
    EXPECT_EQ(properties.At(2).key, "isLAT");
    EXPECT_EQ(properties.At(2).value, AnyValue(true)) << "the tracking permission itself, true with the Android provider";
    EXPECT_FALSE(store.HasKey(ADS_KEY)) << "reading the properties writes no consent";
}

TEST_F(ConsentAnalyticsFixture, PopupAcceptedSendsShownThenClickedAfterTheConsentIsStored) {
    AnswerAdsPopup(&UserConsentPopup::Accept);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "POPUP_SCREEN_SHOWN");
    EXPECT_EQ(events[0].endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_EQ(events[0].data, (std::vector<std::pair<std::string, AnyValue>>{
                                  {"name", AnyValue("personalized_ads")}, {"screen_stage", AnyValue(int32_t(0))}}));
    // Nothing is stored yet while the popup is merely shown, so this event carries no consent
    // value.
    EXPECT_EQ(events[0].adsEntryWhenSent, std::nullopt);
    EXPECT_EQ(events[1].name, "POPUP_SCREEN_CLICKED");
    EXPECT_EQ(events[1].endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_EQ(events[1].data, (std::vector<std::pair<std::string, AnyValue>>{{"name", AnyValue("personalized_ads")},
                                                                             {"screen_stage", AnyValue(int32_t(0))},
                                                                             {"button", AnyValue("accept")}}));
    EXPECT_EQ(events[1].adsEntryWhenSent, 1) << "the click is reported after the answer is stored";
}

TEST_F(ConsentAnalyticsFixture, ButtonTextsAndLaterProperties) {
    struct Case {
        void (UserConsentPopup::*control)();
        const char* button;
        bool personalizedAfter;
    };
    // The order of the rows matters because the store is kept between turns. Cancel gives false
    // only because Deny ran before it; on a fresh install the value would still be the default,
    // true.
    const Case cases[] = {
        {&UserConsentPopup::Deny, "deny", false},
        {&UserConsentPopup::Cancel, "cancel", false},  // dismissing keeps the earlier denial
        {&UserConsentPopup::Accept, "accept", true},
    };
    for (const auto& c : cases) {
        // Removes the previous answer's pair of events, so the count of two and the index below
        // refer to this turn alone.
        events.clear();
        AnswerAdsPopup(c.control);
        ASSERT_EQ(events.size(), 2u) << c.button;
        const AnyValue* button = nullptr;
        for (const auto& [key, value] : events[1].data)
            if (key == "button") button = &value;
        // Points into the event's data and stays null if the click carried no button entry, so it
        // is checked before being read.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(*button, AnyValue(c.button));
        EXPECT_TRUE(HasEntry(UserProperties(), "ads_personalized", AnyValue(c.personalizedAfter))) << c.button;
        // The popup may outlive its answer for a while. Waiting until it is gone keeps the next
        // turn from finding and answering the old one.
        ASSERT_TRUE(StepUntil(rt, [&] { return rt->FindObjectOfType<UserConsentPopup>() == nullptr; })) << c.button;
    }
}

TEST_F(ConsentAnalyticsFixture, DeniedAdsStayDeniedForTheNextStart) {
    AnswerAdsPopup(&UserConsentPopup::Deny);
    // The default of -1 separates a missing entry from a stored denial, which is 0.
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 0);
    // A newly built object has seen no answer itself, so a denial can reach it only through the
    // store.
    PersonalizedAds nextStart(Require(UserConsentSettings::Load(), "the consent settings"));
    EXPECT_FALSE(nextStart.consent());
}

// A module tracker that does not name itself takes its asset's name.
class NamelessModuleUserData : public AModuleAnalyticsUserData {
public:
    void Populate(ValueDictionary&) override {}
};
class NamelessModuleTracker : public AModuleAnalyticsTracker<NamelessModuleUserData> {};

TEST(ModuleAnalyticsTracker, StoreKeyIsTheAssetsName) {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope(*rt);
    auto& assets = rt->Static<Engine::Assets>();
    auto registry = std::make_shared<Engine::ComponentRegistry>();
    // This name must equal the "type" text in the settings below, which is how the loader knows
    // which class to create.
    registry->RegisterSettings<NamelessModuleTracker>("NamelessModuleTracker");
    assets.AddTextAsset("project", "{}");
    assets.AddTextAsset("settings/Modules/Mini Game", R"({"type": "NamelessModuleTracker"})");
    // The folder does not exist, so the whole content is the two text assets added above.
    ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
    auto* tracker = assets.LoadSettings<NamelessModuleTracker>("Modules/Mini Game");
    ASSERT_NE(tracker, nullptr);
    // The key is the last part of the asset path, with its blank kept. Renaming the asset would
    // therefore make the tracker look for its record under another key.
    EXPECT_EQ(tracker->storeKey(), "Mini Game");
    tracker->GetUserData();
    EXPECT_EQ(rt->Static<Engine::StoreService>().Get().GetString("Mini Game"), R"({"storeKey":"Mini Game"})");
}

// The smallest record that can be created: it is valid at once and adds no properties, so the test
// sees only what the fake base classes do.
class FakeRecord : public AFakeAnalyticsUserData {
public:
    void InitializeUserData() override {}
    bool IsValid() override { return true; }
    void Populate(ValueDictionary&) override {}
};
class FakeTracker : public AFakeAnalyticsTracker<FakeRecord> {};

TEST(FakeAnalyticsTracker, GivesANewRecordOnEveryReadAndStoresNothing) {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope(*rt);
    FakeTracker tracker;
    auto first = tracker.userData();
    auto second = tracker.userData();
    // Both records are still held here, so different addresses really mean two objects and not
    // reused memory.
    EXPECT_NE(first.get(), second.get());
    const std::string key = "Fake_Record";
    // The key is set by hand so that Save has a definite name to write under. Its absence
    // afterwards shows that saving a fake record leaves the store untouched.
    first->storeKey = key;
    first->Save();
    EXPECT_FALSE(rt->Static<Engine::StoreService>().Get().HasKey(key));
    EXPECT_EQ(tracker.executionOrder(), 0);
    EXPECT_FALSE(tracker.interruptionToken.isActive);
}

}  // namespace
}  // namespace QModules::UserConsent
