/*
 * Runs the consent areas and the module that owns them in a test runtime whose scene, templates
 * and settings are text assets held in memory. The fixture makes that runtime current first,
 * because the module's static accessors and the settings lookup work on the current runtime. A
 * typical test opens a popup, answers it through Close, then steps frames until the returned task
 * completes and checks the result, the stored integer, the events and the log. The areas of one
 * runtime share one store and cache what they read from it, so tests that loop over cases clear
 * the store and build new areas.
 */
#include <gtest/gtest.h>

#include "modules/consent/AUserConsentPopup.h"
#include "modules/consent/AAdvertisingIdentifier.h"
#include "modules/consent/GAID.h"
#include "modules/consent/LegalTerms.h"
#include "modules/consent/PersonalizedAds.h"
#include "modules/consent/UserConsentModule.h"
#include "modules/consent/UserConsentSettings.h"
#include "platform/assets/Assets.h"
#include "platform/store/MemoryStore.h"
#include "platform/store/StoreService.h"
#include "tests/modules/consent/ConsentTestSupport.h"

namespace QModules::UserConsent {
namespace {

using ConsentTesting::Lines;
using ConsentTesting::Require;
using ConsentTesting::StepUntil;
using ConsentTesting::TAG;
using Engine::LogLevel;

// Entries are integers: 1 reads as consent, another stored number as refusal, and a missing entry
// gives the area's own default.
constexpr const char* LEGAL_KEY = "TOS_AND_PP_1_ACCEPTED";
constexpr const char* ADS_KEY = "ALLOW_PERSONALIZED_ADS_1";
// The template names its object "Canvas", so finding this name also shows that the instance was
// renamed when the popup opened.
constexpr const char* CANVAS_NAME = "User Consent Canvas";

// A popup without controls: tests answer it through Close.
class ScriptedPopup : public AUserConsentPopup {};

// The registered names must match the "type" strings in the JSON assets below, or the settings and
// popups could not be built from them.
std::shared_ptr<Engine::ComponentRegistry> MakeRegistry() {
    auto registry = std::make_shared<Engine::ComponentRegistry>();
    registry->RegisterSettings<UserConsentSettings>("UserConsentSettings");
    registry->Register<ScriptedPopup>("ScriptedPopup");
    return registry;
}

// Member order matters: the scope needs a live runtime, and destruction in reverse order ends the
// scope before the runtime goes. `store` is bound here, before a test can call UseStore, so a test
// that swaps the store must read through its own reference.
struct ConsentFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::Assets& assets = rt->Static<Engine::Assets>();
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();

    void SetUp() override {
        // A layer's number is its index in this list: "UI" comes second and is layer 1, which the
        // canvas check relies on.
        assets.AddTextAsset("project", R"({"layers": ["Default", "UI"]})");
        assets.AddTextAsset("scenes/Menu", R"({"objects": [{"name": "Menu Root"}]})");
        assets.AddTextAsset("templates/Consent/Canvas", R"({"object": {"name": "Canvas", "layer": "UI"}})");
        assets.AddTextAsset("templates/Consent/Legal",
                            R"({"object": {"name": "Legal Popup", "position": [10, 20],
                                           "components": [{"type": "ScriptedPopup"}]}})");
        assets.AddTextAsset("templates/Consent/Ads",
                            R"({"object": {"name": "Ads Popup", "components": [{"type": "ScriptedPopup"}]}})");
        // LoadSettings takes the path without the leading "settings/", so this asset is "User
        // Consent/Settings". The tracking description is left out on purpose of the default check
        // below.
        assets.AddTextAsset("settings/User Consent/Settings", R"({"type": "UserConsentSettings", "fields": {
            "m_canvas": "templates/Consent/Canvas",
            "m_legalTermsPopup": "templates/Consent/Legal",
            "m_personalizedAdsPopup": "templates/Consent/Ads",
            "m_forceLegalTermsPopup": true}})");
        // The content comes from the text assets added above, so the directory need not exist. A
        // failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(assets.Configure("/nonexistent-content", MakeRegistry()));
        ASSERT_TRUE(rt->LoadSceneNow("Menu"));
    }

    UserConsentSettings& Settings() { return Require(UserConsentSettings::Load(), "the consent settings"); }
    ScriptedPopup* OpenPopup() { return rt->FindObjectOfType<ScriptedPopup>(); }
    ScriptedPopup& Popup() { return Require(OpenPopup(), "the open popup"); }
    // Looked up afresh on each call, so a null result tells a test that the popup's canvas has
    // really gone.
    Engine::GameObject* Canvas() { return rt->FindGameObject(CANVAS_NAME); }
};

TEST_F(ConsentFixture, SettingsReadTheirReferencesAndTheFormerFieldName) {
    auto& settings = Settings();
    EXPECT_EQ(settings.canvas().path, "templates/Consent/Canvas");
    EXPECT_EQ(settings.legalTermsPopup().path, "templates/Consent/Legal");
    EXPECT_EQ(settings.personalizedAdsPopup().path, "templates/Consent/Ads");
    EXPECT_TRUE(settings.forceLegalTermsPopup) << "stored under its former name m_forceLegalTermsPopup";
    // The asset has no entry for this field, so loading must leave the default in place.
    EXPECT_EQ(settings.nsUserTrackingUsageDescription(), UserConsentSettings::DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION);
}

TEST_F(ConsentFixture, FirstReadCreatesAllThreeObjectsOncePerRuntime) {
    AAdvertisingIdentifier* provider = &UserConsentModule::advertisingIdentifier();
    EXPECT_NE(dynamic_cast<GAID*>(provider), nullptr);
    LegalTerms* legal = &UserConsentModule::legalTerms();
    PersonalizedAds* ads = &UserConsentModule::personalizedAds();
    // Initialize after a first read must keep the existing objects, since callers may already hold
    // references to them or have added listeners.
    UserConsentModule::Initialize();
    EXPECT_EQ(&UserConsentModule::advertisingIdentifier(), provider);
    EXPECT_EQ(&UserConsentModule::legalTerms(), legal);
    EXPECT_EQ(&UserConsentModule::personalizedAds(), ads);
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());

    // The inner scope makes the second runtime current, so the same static call now yields another
    // object. The first runtime is still alive, so the addresses cannot differ or match through
    // reuse of memory.
    Testing::TestRuntime other;
    Engine::Runtime::Scope otherScope(*other);
    other->Static<Engine::Assets>().AddTextAsset("project", "{}");
    EXPECT_NE(&UserConsentModule::legalTerms(), legal) << "each participant has its own module statics";
}

// Reading a default must not store it: a missing entry has to stay distinct from an answer the
// user gave. The two defaults are opposite, no for the legal terms and yes for personalized ads.
TEST_F(ConsentFixture, FreshInstallReadsTheDefaultsAndWritesNothing) {
    EXPECT_FALSE(UserConsentModule::legalTerms().consent());
    EXPECT_TRUE(UserConsentModule::personalizedAds().consent());
    EXPECT_FALSE(store.HasKey(LEGAL_KEY));
    EXPECT_FALSE(store.HasKey(ADS_KEY));
}

// A default applies only to a missing entry. A stored 5 therefore gives false for ads too,
// although their default is true.
TEST_F(ConsentFixture, OnlyAStoredOneMeansYes) {
    struct Case {
        std::optional<int> stored;
        bool legal;
        bool ads;
    };
    const Case cases[] = {
        {std::nullopt, false, true}, {1, true, true}, {0, false, false}, {5, false, false}, {-1, false, false},
    };
    for (const auto& c : cases) {
        // The nullopt case needs the entries to be absent, not left over from the round before.
        store.DeleteAll();
        if (c.stored) {
            store.SetInt(LEGAL_KEY, *c.stored);
            store.SetInt(ADS_KEY, *c.stored);
        }
        // Built directly instead of taken from the module, whose areas live as long as the runtime
        // and would keep the value cached in the first round.
        LegalTerms legal(Settings());
        PersonalizedAds ads(Settings());
        // -99 only labels the case without a stored entry in the failure message.
        EXPECT_EQ(legal.consent(), c.legal) << (c.stored ? *c.stored : -99);
        EXPECT_EQ(ads.consent(), c.ads) << (c.stored ? *c.stored : -99);
    }
}

// A change made straight in the store goes unseen after the first read, whereas the consent setter
// updates both the cached value and the entry.
TEST_F(ConsentFixture, StoreIsReadOnceAndWritesKeepTheCacheInStep) {
    PersonalizedAds ads(Settings());
    EXPECT_TRUE(ads.consent());
    store.SetInt(ADS_KEY, 0);
    EXPECT_TRUE(ads.consent()) << "the stored entry is read once per area";
    ads.consent(false);
    EXPECT_FALSE(ads.consent());
    // The fallback of -1 tells a stored 0 from a missing entry, which a fallback of 0 would hide.
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 0);
    ads.consent(true);
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 1);
}

// Each area is first set to the opposite of its default, so the reset has something to change. It
// writes the default as an entry, 0 for legal terms and 1 for ads, and does not delete the key.
TEST_F(ConsentFixture, ResetWritesEachAreasDefault) {
    LegalTerms legal(Settings());
    PersonalizedAds ads(Settings());
    legal.consent(true);
    ads.consent(false);
    legal.ResetConsent();
    ads.ResetConsent();
    EXPECT_EQ(store.GetInt(LEGAL_KEY, -1), 0);
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 1);
    EXPECT_FALSE(legal.consent());
    EXPECT_TRUE(ads.consent());
}

// The fixture's settings have forceLegalTermsPopup set, yet a stored acceptance still makes
// ShowPopupAsync return a finished task without opening a canvas.
TEST_F(ConsentFixture, AcceptedLegalTermsShowNothing) {
    // Must come before the area's first read, because later changes in the store are not noticed.
    store.SetInt(LEGAL_KEY, 1);
    auto& legal = UserConsentModule::legalTerms();
    int events = 0;
    legal.onOpen.Add([&] { ++events; });
    legal.onClose.Add([&] { ++events; });
    // Drops what was logged during setup, so the last check sees only entries written by
    // ShowPopupAsync.
    rt.Log().ClearCaptured();
    auto shown = legal.ShowPopupAsync();
    EXPECT_TRUE(shown.IsCompleted());
    EXPECT_EQ(Canvas(), nullptr);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(rt.Log().Captured().empty());
}

TEST_F(ConsentFixture, LegalTermsAcceptedThroughThePopup) {
    auto& legal = UserConsentModule::legalTerms();
    std::vector<std::string> calls;
    bool canvasGoingAtClose = false;
    legal.onOpen.Add([&] { calls.push_back("open"); });
    // The popup can still be found here because its destruction is requested but not yet carried
    // out. Its parent is the canvas object, which is where the pending flag is checked.
    legal.onClose.Add([&] {
        calls.push_back("close");
        auto* canvas = rt->FindObjectOfType<ScriptedPopup>();
        canvasGoingAtClose = canvas && canvas->GetGameObject().GetTransform().GetParent()->GetGameObject().IsDestroyPending();
    });

    // The canvas and popup exist and onOpen has run by the time this call returns; no frame has to
    // pass first.
    auto shown = legal.ShowPopupWithResult();
    Engine::GameObject* canvas = Canvas();
    ScriptedPopup* popup = OpenPopup();
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(canvas->GetLayer(), 1) << "the canvas comes from its template";
    EXPECT_EQ(popup->GetTransform().GetParent(), &canvas->GetTransform());
    // The template's position [10, 20] must stay the local position after the popup is placed
    // under the canvas.
    EXPECT_FLOAT_EQ(popup->GetTransform().GetLocalPosition().x, 10) << "the popup keeps its place in the canvas";
    EXPECT_FLOAT_EQ(popup->GetTransform().GetLocalPosition().y, 20);
    EXPECT_EQ(calls, std::vector<std::string>{"open"});

    rt.Step(2);
    EXPECT_FALSE(shown.IsCompleted()) << "waits for the answer";
    popup->Close(EConsent::ACCEPT);
    // Close only records the answer; storing it, running onClose and completing the task are
    // awaited over the following frames.
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    EXPECT_EQ(shown.Result(), EConsent::ACCEPT);
    EXPECT_EQ(store.GetInt(LEGAL_KEY, -1), 1);
    EXPECT_TRUE(legal.consent());
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "close"}));
    EXPECT_TRUE(canvasGoingAtClose) << "the canvas's destruction is requested before onClose";
    EXPECT_EQ(Lines(rt, LogLevel::Info),
              (std::vector<std::string>{TAG + "Legal Terms shown", TAG + "Legal Terms button pressed: ACCEPT"}));
    // Destruction may finish after the task completes, so it needs a wait of its own.
    ASSERT_TRUE(StepUntil(rt, [&] { return Canvas() == nullptr; })) << "the canvas is destroyed";
    EXPECT_EQ(OpenPopup(), nullptr);
}

// DENY turns a stored 1 into 0 and ACCEPT turns 0 into 1, so each write is visible. CANCEL keeps a
// stored 1, and with no entry it must not write even the default.
TEST_F(ConsentFixture, AnswersChangeTheStoredConsentExceptCancel) {
    struct Case {
        EConsent answer;
        std::optional<int> before;
        std::optional<int> after;
    };
    const Case cases[] = {
        {EConsent::DENY, 1, 0},
        {EConsent::ACCEPT, 0, 1},
        {EConsent::CANCEL, 1, 1},
        {EConsent::CANCEL, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        store.DeleteAll();
        if (c.before) store.SetInt(ADS_KEY, *c.before);
        // A new area per case reads the entry just prepared; a reused one would answer from its
        // cache.
        PersonalizedAds ads(Settings());
        auto shown = ads.ShowPopupWithResult();
        ASSERT_NE(OpenPopup(), nullptr);
        Popup().Close(c.answer);
        ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
        // The old canvas must be gone before the next round, or the lookups could find the
        // previous popup instead of the new one.
        ASSERT_TRUE(StepUntil(rt, [&] { return Canvas() == nullptr; })) << ToString(c.answer);
        EXPECT_EQ(shown.Result(), c.answer);
        EXPECT_EQ(store.HasKey(ADS_KEY), c.after.has_value()) << ToString(c.answer);
        if (c.after) {
            EXPECT_EQ(store.GetInt(ADS_KEY, -1), *c.after) << ToString(c.answer);
        }
        EXPECT_TRUE(rt.LogContains("Personalized Ads button pressed: " + ToString(c.answer)));
    }
}

// Cancelling stores nothing, so the legal terms still count as not accepted and the second
// ShowPopupAsync opens a popup again.
TEST_F(ConsentFixture, CancelledLegalTermsAskAgainWithANewPopup) {
    auto& legal = UserConsentModule::legalTerms();
    for (int round = 0; round < 2; ++round) {
        auto shown = legal.ShowPopupAsync();
        ASSERT_NE(OpenPopup(), nullptr) << "round " << round;
        Popup().Close(EConsent::CANCEL);
        ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
        EXPECT_TRUE(StepUntil(rt, [&] { return Canvas() == nullptr; })) << "round " << round;
    }
    EXPECT_FALSE(store.HasKey(LEGAL_KEY));
    // Two rounds with two lines each: one when the popup is shown, one for the button pressed.
    EXPECT_EQ(Lines(rt, LogLevel::Info).size(), 4u);
}

// Both calls happen before a frame is stepped, while the popup still exists. The later DENY must
// change neither the popup's own answer nor the result and the stored value.
TEST_F(ConsentFixture, OnlyTheFirstAnswerCounts) {
    PersonalizedAds ads(Settings());
    auto shown = ads.ShowPopupWithResult();
    Popup().Close(EConsent::ACCEPT);
    Popup().Close(EConsent::DENY);
    EXPECT_EQ(Popup().consent(), EConsent::ACCEPT);
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    EXPECT_EQ(shown.Result(), EConsent::ACCEPT);
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 1);
}

// Nobody calls Close here. Loading a scene destroys the popup, and the waiting task must still
// finish: it reports CANCEL, leaves the stored 1 alone and runs onClose once, so callers do not
// wait forever.
TEST_F(ConsentFixture, PopupLostWithItsSceneCountsAsCancelled) {
    store.SetInt(ADS_KEY, 1);
    PersonalizedAds ads(Settings());
    int closes = 0;
    ads.onClose.Add([&] { ++closes; });
    auto shown = ads.ShowPopupWithResult();
    ASSERT_NE(OpenPopup(), nullptr);
    rt->LoadScene("Menu");
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    EXPECT_EQ(shown.Result(), EConsent::CANCEL);
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(rt.LogContains("Personalized Ads button pressed: CANCEL"));
}

TEST_F(ConsentFixture, ListenersRunInOrderAndMayBeRemovedAnyTime) {
    PersonalizedAds ads(Settings());
    std::vector<int> calls;
    // Declared ahead of the first listener, which captures it by reference; it gets its real value
    // before the event first runs.
    ConsentEvent::Handle second = 0;
    ads.onOpen.Add([&] {
        calls.push_back(1);
        ads.onOpen.Remove(second);  // removed while the event runs: still called this time
    });
    second = ads.onOpen.Add([&] { calls.push_back(2); });
    auto third = ads.onOpen.Add([&] { calls.push_back(3); });
    // Removed before the event runs, so 3 never appears in the calls.
    ads.onOpen.Remove(third);

    auto shown = ads.ShowPopupWithResult();
    Popup().Close(EConsent::CANCEL);
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    // Popup() below must find the second popup, so the first has to be gone.
    ASSERT_TRUE(StepUntil(rt, [&] { return OpenPopup() == nullptr; }));
    shown = ads.ShowPopupWithResult();
    Popup().Close(EConsent::CANCEL);
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    // The first opening calls 1, which removes the second listener, and then still calls 2. The
    // second opening calls only 1, and removing the same handle again has no effect.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

// The canvas template resolves but the popup's does not. The task is complete on return with
// CANCEL, and onOpen and onClose each run once, so listeners that pair the two stay balanced.
TEST_F(ConsentFixture, MissingPopupTemplateIsLoggedAndChangesNothing) {
    assets.AddTextAsset("settings/User Consent/NoPopups", R"({"type": "UserConsentSettings",
        "fields": {"m_canvas": "templates/Consent/Canvas"}})");
    auto* settings = assets.LoadSettings<UserConsentSettings>("User Consent/NoPopups");
    ASSERT_NE(settings, nullptr);
    // 0 is the opposite of the ads default, so an accidental write of the default would show up.
    store.SetInt(ADS_KEY, 0);
    PersonalizedAds ads(*settings);
    int opens = 0, closes = 0;
    ads.onOpen.Add([&] { ++opens; });
    ads.onClose.Add([&] { ++closes; });
    auto shown = ads.ShowPopupWithResult();
    ASSERT_TRUE(shown.IsCompleted());
    EXPECT_EQ(shown.Result(), EConsent::CANCEL);
    EXPECT_EQ(store.GetInt(ADS_KEY, -1), 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Lines(rt, LogLevel::Error).size(), 1u);
    EXPECT_TRUE(StepUntil(rt, [&] { return Canvas() == nullptr; })) << "the canvas made for it is removed again";
}

TEST_F(ConsentFixture, AnswerSurvivesTheProcessBeingKilled) {
    auto memory = std::make_unique<Engine::MemoryStore>();
    // Moving the unique_ptr hands over ownership but does not move the object, so this reference
    // stays usable while the service holds the store.
    Engine::MemoryStore& disk = *memory;
    // The swap comes before the area is built, so its reads and writes go to this store.
    rt->Static<Engine::StoreService>().UseStore(std::move(memory));
    PersonalizedAds ads(Settings());
    auto shown = ads.ShowPopupWithResult();
    Popup().Close(EConsent::DENY);
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    // Only flushed entries survive this call, so the check passes only if the answer was flushed
    // by the time the task completed.
    disk.DiscardUnflushed();  // what a restart after a kill finds
    EXPECT_EQ(disk.GetInt(ADS_KEY, -1), 0) << "a denial must not fall back to the default";
    LegalTerms legal(Settings());
    legal.consent(true);
    legal.ResetConsent();
    disk.DiscardUnflushed();
    // An unflushed reset would leave either the earlier 1 or no entry at all, which would read as
    // -1.
    EXPECT_EQ(disk.GetInt(LEGAL_KEY, -1), 0);
}

// Has no SetUp and adds no assets, so the settings lookup finds nothing.
struct NoSettingsFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
};

// Without settings the areas still exist: ads read their default of yes and the legal terms can be
// stored. With no popup template to open, ShowPopupWithResult completes at once with CANCEL.
TEST_F(NoSettingsFixture, MissingSettingsAssetIsLoggedAndConsentsStillWork) {
    rt->Static<Engine::Assets>().AddTextAsset("project", "{}");
    ASSERT_TRUE(rt->Static<Engine::Assets>().Configure("/nonexistent-content", MakeRegistry()));
    EXPECT_TRUE(UserConsentModule::personalizedAds().consent());
    EXPECT_TRUE(rt.LogContains("The settings asset \"User Consent/Settings\" is missing"));
    UserConsentModule::legalTerms().consent(true);
    EXPECT_EQ(rt->Static<Engine::StoreService>().Get().GetInt(LEGAL_KEY), 1);
    auto shown = UserConsentModule::personalizedAds().ShowPopupWithResult();
    ASSERT_TRUE(shown.IsCompleted());
    EXPECT_EQ(shown.Result(), EConsent::CANCEL);
}

}  // namespace
}  // namespace QModules::UserConsent
