/*
 * Follows an injected press all the way to the stored consent, with the templates and settings of
 * the content directory. An area opens its popup, a tap on the centre of a button answers it, and
 * the tests then check the task's result, the store and the popup's removal. Button positions are
 * read only after a forced canvas update, and a tap takes two frames. As a popup is looked up by
 * type, each round waits for the old one to disappear before opening the next.
 */
#include <gtest/gtest.h>

#include "modules/consent/ConsentTypes.h"
#include "modules/consent/LegalTerms.h"
#include "modules/consent/PersonalizedAds.h"
#include "modules/consent/UserConsentModule.h"
#include "modules/consent/UserConsentPopup.h"
#include "modules/consent/UserConsentSettings.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/store/StoreService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRegistry.h"
#include "tests/modules/consent/ConsentTestSupport.h"

namespace QModules::UserConsent {
namespace {

using ConsentTesting::Require;
using ConsentTesting::StepUntil;

// The game's own popup and canvas templates and consent settings, answered by pointer clicks.
struct ContentPopupFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::Assets& assets = rt->Static<Engine::Assets>();
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();

    // The templates use both UI and consent components, so both sets are registered before the
    // assets are configured with the registry.
    void SetUp() override {
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        Engine::RegisterUiTypes(*registry);
        RegisterConsentTypes(*registry);
        ASSERT_TRUE(assets.Configure(KNOCKOFF_CONTENT_DIR, registry));
    }

    UserConsentPopup* Popup() { return rt->FindObjectOfType<UserConsentPopup>(); }

    // Corners 0 and 2 lie diagonally opposite, so their average is the centre: a full canvas from
    // (0, 0) to (1280, 720) gives (640, 360). The result is used directly as a screen point for
    // taps.
    static Engine::Vec2 CentreOf(Engine::Component& element) {
        auto corners = Require(element.GetComponent<Engine::RectTransform>(), "a rect transform").GetWorldCorners();
        return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    }

    // A press and a release at a screen point, a frame apart, as a finger would.
    void Tap(Engine::Vec2 point) {
        auto& input = rt->Static<Engine::Input>();
        input.InjectPress(point);
        rt.Step();
        input.InjectRelease(point);
        rt.Step();
    }

    // The assertion leaves only this helper, not the calling test, which then fails on its own
    // wait for the answer.
    void TapButton(Engine::Button* button) {
        ASSERT_NE(button, nullptr);
        // Brings the layout up to date first; a popup opened moments ago could otherwise report
        // corners that are not its final ones, and the tap would miss.
        Engine::Canvas::ForceUpdateCanvases(*rt);
        Tap(CentreOf(*button));
    }
};

TEST_F(ContentPopupFixture, PopupsShowTheirQuestionOnAFullScreenCanvas) {
    for (AConsentArea* area : std::initializer_list<AConsentArea*>{&UserConsentModule::legalTerms(),
                                                                   &UserConsentModule::personalizedAds()}) {
        // Nothing is stored, so the legal terms are not yet accepted and do open a popup.
        auto shown = area->ShowPopupWithResult();
        UserConsentPopup* popup = Popup();
        ASSERT_NE(popup, nullptr) << area->logName();
        ASSERT_NE(popup->questionText(), nullptr);
        EXPECT_FALSE(popup->questionText()->GetText().empty());
        EXPECT_NE(popup->acceptButton(), nullptr);
        EXPECT_NE(popup->denyButton(), nullptr);
        EXPECT_NE(popup->closeButton(), nullptr);

        Engine::Canvas::ForceUpdateCanvases(*rt);
        auto* canvas = rt->FindGameObject("User Consent Canvas");
        ASSERT_NE(canvas, nullptr);
        // The canvas must cover the 1280 by 720 screen from corner to corner.
        auto size = Require(canvas->GetComponent<Engine::RectTransform>(), "the canvas's rect transform").GetWorldCorners();
        EXPECT_FLOAT_EQ(size[0].x, 0);
        EXPECT_FLOAT_EQ(size[0].y, 0);
        EXPECT_FLOAT_EQ(size[2].x, float(1280));
        EXPECT_FLOAT_EQ(size[2].y, float(720));

        // Answers without a tap and ends the round, so the task does not stay open.
        popup->Cancel();
        ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
        ASSERT_TRUE(StepUntil(rt, [&] { return Popup() == nullptr; })) << area->logName();
    }
}

// The ads cases start from the value opposite to the answer, so a write is visible. A legal denial
// stores 0 even though a missing entry already reads as no. Closing leaves the entry as it was:
// absent for the legal terms, 0 for ads, whose default would be 1.
TEST_F(ContentPopupFixture, ClicksAnswerThePopups) {
    enum class Control { Accept, Deny, Close };
    struct Case {
        bool legal;
        Control control;
        std::optional<int> before;
        EConsent result;
        std::optional<int> after;
    };
    const Case cases[] = {
        {true, Control::Accept, std::nullopt, EConsent::ACCEPT, 1},
        {true, Control::Deny, std::nullopt, EConsent::DENY, 0},
        {true, Control::Close, std::nullopt, EConsent::CANCEL, std::nullopt},
        {false, Control::Accept, 0, EConsent::ACCEPT, 1},
        {false, Control::Deny, 1, EConsent::DENY, 0},
        {false, Control::Close, 0, EConsent::CANCEL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.legal ? "legal terms, " : "personalised ads, ") + ToString(c.result));
        const char* key = c.legal ? "TOS_AND_PP_1_ACCEPTED" : "ALLOW_PERSONALIZED_ADS_1";
        store.DeleteAll();
        if (c.before) store.SetInt(key, *c.before);
        auto& settings = Require(UserConsentSettings::Load(), "the consent settings");
        // Made anew for each case, after the store is prepared, because an area keeps the first
        // value it reads.
        std::unique_ptr<AConsentArea> area;
        if (c.legal) area = std::make_unique<LegalTerms>(settings);
        else area = std::make_unique<PersonalizedAds>(settings);

        auto shown = area->ShowPopupWithResult();
        rt.Step();
        ASSERT_NE(Popup(), nullptr);
        Engine::Button* button = c.control == Control::Accept ? Popup()->acceptButton()
                                 : c.control == Control::Deny ? Popup()->denyButton()
                                                              : Popup()->closeButton();
        TapButton(button);
        ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
        EXPECT_EQ(shown.Result(), c.result);
        // Presence is checked apart from the value, so a closed legal popup must leave no entry at
        // all.
        EXPECT_EQ(store.HasKey(key), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(store.GetInt(key, -1), *c.after);
        }
        EXPECT_TRUE(StepUntil(rt, [&] { return Popup() == nullptr; })) << "the popup goes with its canvas";
    }
}

// Uses ShowPopupAsync, whose task is only awaited here, so the answer is read back through
// consent() at the end.
TEST_F(ContentPopupFixture, TapsBesideThePopupAnswerNothing) {
    auto shown = UserConsentModule::legalTerms().ShowPopupAsync();
    rt.Step();
    Tap({20, 20});  // the backdrop, outside the popup
    // The two points lie near opposite corners of the 1280 by 720 screen, so both sides of the
    // popup are tried.
    Tap({1270, 710});
    // Extra frames give a wrongly accepted tap time to complete the task before the check.
    rt.Step(3);
    EXPECT_FALSE(shown.IsCompleted());
    ASSERT_NE(Popup(), nullptr);
    // A tap on the button still works afterwards, which shows that the earlier taps were ignored
    // for their position and not because input never arrived.
    TapButton(Popup()->acceptButton());
    ASSERT_TRUE(StepUntil(rt, [&] { return shown.IsCompleted(); }));
    EXPECT_TRUE(UserConsentModule::legalTerms().consent());
}

}  // namespace
}  // namespace QModules::UserConsent
