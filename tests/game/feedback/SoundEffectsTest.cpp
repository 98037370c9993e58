// What SoundEffects makes of a frame's requests: a pile-up's thuds capped, one pop per figure,
// stingers once per match, clicks, and the volumes and mute key of the settings store.

#include <gtest/gtest.h>

#include <numeric>

#include "game/core/GameEvents.h"
#include "game/feedback/AudioSliders.h"
#include "game/feedback/AudioVolumes.h"
#include "game/feedback/FeedbackSettings.h"
#include "game/feedback/FeedbackTypes.h"
#include "game/feedback/SoundEffects.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/audio/AudioBackend.h"
#include "platform/camera/CameraRig.h"
#include "platform/render/Camera.h"
#include "platform/input/Input.h"
#include "platform/store/StoreService.h"
#include "platform/ui/Button.h"
#include "tests/support/Harness.h"

using namespace Engine;
using namespace Game::Feedback;

namespace {

struct EffectsFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    SoundEffects* effects = nullptr;

    void SetUp() override {
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterFeedbackTypes(*registry);
        rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry);
        effects = &rt->Static<SoundEffects>();
    }
    SilentAudioBackend& Backend() { return rt->Static<AudioService>().Silent(); }
    std::vector<std::string> Played() const {
        std::vector<std::string> names;
        for (auto& e : const_cast<EffectsFixture*>(this)->Backend().EffectsPlayed()) names.push_back(e.name);
        return names;
    }
    const SoundEffectSettings& Settings() { return SoundEffectSettings::Instance(); }
    // Distinct addresses standing for colliders or figures.
    const void* Id(int i) { return &ids[size_t(i)]; }
    std::array<char, 16> ids{};
};

}  // namespace

TEST_F(EffectsFixture, TheShippedTuningIsLoaded) {
    EXPECT_FALSE(rt.LogContains("built-in defaults")) << rt.CapturedLog();
    EXPECT_GT(Settings().ThudFullImpulse, Settings().ThudMinImpulse);
    EXPECT_GE(Settings().MaxThudsPerFrame, 1);
}

TEST_F(EffectsFixture, ThudGainGrowsWithTheImpulseFromTheThresholdToFull) {
    const float lo = Settings().ThudMinImpulse, hi = Settings().ThudFullImpulse, floor = Settings().ThudMinGain;
    struct Case {
        float impulse;
        float gain;
    } cases[] = {{0, 0}, {lo * 0.99f, 0}, {lo, floor}, {(lo + hi) / 2, floor + (1 - floor) / 2}, {hi, 1}, {hi * 10, 1}};
    for (const Case& c : cases) EXPECT_NEAR(effects->ThudGain(c.impulse), c.gain, 1e-4) << "impulse " << c.impulse;
}

// A pile-up: at most MaxThudsPerFrame thuds start, the hardest first, and their gains add up
// to MaxThudGainPerFrame at most, however many contacts the frame had.
TEST_F(EffectsFixture, APileUpPlaysItsHardestThudsWithinTheFramesCaps) {
    const float lo = Settings().ThudMinImpulse, hi = Settings().ThudFullImpulse;
    const float soft = lo + (hi - lo) * 0.05f;  // each well under the gain budget's share
    struct Case {
        const char* name;
        std::vector<float> impulses;
    } cases[] = {
        {"many soft", {soft, soft * 1.1f, lo * 0.5f, soft * 1.3f, soft * 1.2f, soft, soft, soft}},
        {"many hard", {hi, hi * 3, hi * 2, hi, hi, hi, hi * 5, hi}},
        {"mixed", {hi * 0.3f, hi * 2, lo * 0.5f, hi * 0.6f, hi, hi * 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend().ClearEffects();
        for (size_t i = 0; i < c.impulses.size(); ++i) effects->Thud(c.impulses[i], Id(int(2 * i)), Id(int(2 * i + 1)));
        rt.Step();
        const auto& played = Backend().EffectsPlayed();
        ASSERT_FALSE(played.empty());
        EXPECT_LE(int(played.size()), Settings().MaxThudsPerFrame);
        float total = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].name, SoundEffects::THUD);
            if (i > 0) {
                EXPECT_LE(played[i].gain, played[i - 1].gain) << "hardest first";
            }
            total += played[i].gain;
        }
        EXPECT_LE(total, Settings().MaxThudGainPerFrame + 1e-4f);
        float hardest = *std::max_element(c.impulses.begin(), c.impulses.end());
        EXPECT_FLOAT_EQ(played[0].gain, effects->ThudGain(hardest));
    }
    // Soft thuds are held back by the count: the frame's three loudest of seven sound.
    Backend().ClearEffects();
    for (int i = 0; i < 7; ++i) effects->Thud(soft, Id(2 * i), Id(2 * i + 1));
    rt.Step();
    EXPECT_EQ(int(Backend().EffectsPlayed().size()), Settings().MaxThudsPerFrame);

    Backend().ClearEffects();
    rt.Step();
    EXPECT_TRUE(Backend().EffectsPlayed().empty()) << "a frame's thuds do not carry over";
}

TEST_F(EffectsFixture, AContactReportedByBothSidesThudsOnce) {
    effects->Thud(Settings().ThudFullImpulse, Id(0), Id(1));
    effects->Thud(Settings().ThudFullImpulse, Id(1), Id(0));
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{SoundEffects::THUD});
}

TEST_F(EffectsFixture, AFigureLosingSeveralLimbsInAFramePopsOnce) {
    effects->Pop(Id(0));
    effects->Pop(Id(0));
    effects->Pop(Id(1));
    rt.Step();
    EXPECT_EQ(Played(), (std::vector<std::string>{SoundEffects::POP, SoundEffects::POP}));
    Backend().ClearEffects();
    effects->Pop(Id(0));
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{SoundEffects::POP}) << "the next frame's limb pops again";
}

TEST_F(EffectsFixture, TheSameCueTwiceInAFrameSoundsOnce) {
    PlayCue(*rt, Cue::BallTouch);
    PlayCue(*rt, Cue::BallTouch);
    PlayCue(*rt, Cue::CountdownStep);
    rt.Step();
    EXPECT_EQ(Played(), (std::vector<std::string>{"BallTouch", "CountdownStep"}));
    EXPECT_FLOAT_EQ(Backend().EffectsPlayed()[0].gain, Settings().BallTouchGain);
}

TEST(SoundEffectsAbsent, ACueOnARuntimeWithoutEffectsPlaysNothing) {
    Testing::TestRuntime bot("bot");
    PlayCue(*bot, Cue::Click);
    bot.Step();
    EXPECT_TRUE(bot->Static<AudioService>().Silent().EffectsPlayed().empty());
    EXPECT_EQ(bot->FindStatic<SoundEffects>(), nullptr);
}

// The end of a match sounds once, win or lose, however often its word arrives; the next
// scene's match sounds again.
TEST_F(EffectsFixture, TheMatchsEndStingsOncePerScene) {
    auto& bus = QEventManager::EventManager::Instance();
    bus.Raise(GameEnded(nullptr));
    bus.Raise(GameEnded(nullptr));
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{"Lose"}) << "no winner here: this participant lost";
    Backend().ClearEffects();
    effects->OnSceneLoaded(1, "Next");
    bus.Raise(GameEnded(nullptr));
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{"Lose"});
}

TEST_F(EffectsFixture, ButtonsClickIncludingThoseThatAppearLater) {
    Button& early = rt->CreateGameObject("Early").AddComponent<Button>();
    rt.Step();
    early.Click();
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{"Click"});

    Backend().ClearEffects();
    Button& late = rt->CreateGameObject("Finish Button").AddComponent<Button>();
    rt.Step();
    late.Click();
    early.Click();
    rt.Step();
    EXPECT_EQ(Played(), std::vector<std::string>{"Click"}) << "one click a frame, and each button hooked once";
}

TEST_F(EffectsFixture, VolumesComeFromTheStoreAndTheMuteKeyTogglesBoth) {
    SettingsStore& store = rt->Static<StoreService>().Get();
    AudioVolumes& volumes = rt->Static<AudioVolumes>();
    EXPECT_FLOAT_EQ(Backend().MusicVolume(), Settings().DefaultMusicVolume) << "a new player's volumes";
    EXPECT_FLOAT_EQ(Backend().EffectsVolume(), Settings().DefaultEffectsVolume);

    volumes.SetMusic(0.3f);
    volumes.SetEffects(0.55f);
    EXPECT_EQ(store.GetInt(AudioVolumes::MUSIC_KEY), 30);
    EXPECT_EQ(store.GetInt(AudioVolumes::EFFECTS_KEY), 55);
    EXPECT_FLOAT_EQ(Backend().MusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(Backend().EffectsVolume(), 0.55f);

    rt->Static<Input>().InjectKeyDown(Key::M);
    rt.Step();
    EXPECT_EQ(Backend().MusicVolume(), 0);
    EXPECT_EQ(Backend().EffectsVolume(), 0);
    EXPECT_EQ(store.GetInt(AudioVolumes::MUTED_KEY), 1);
    rt.Step();
    EXPECT_TRUE(volumes.Muted()) << "a key press toggles once";
    rt->Static<Input>().InjectKeyDown(Key::M);
    rt.Step();
    EXPECT_FLOAT_EQ(Backend().MusicVolume(), 0.3f) << "unmuted, the player's volumes are back";
    EXPECT_FLOAT_EQ(Backend().EffectsVolume(), 0.55f);

    // A store edited by hand: out-of-range percentages read as the nearest volume.
    store.SetInt(AudioVolumes::MUSIC_KEY, 250);
    store.SetInt(AudioVolumes::EFFECTS_KEY, -4);
    volumes.Apply();
    EXPECT_FLOAT_EQ(Backend().MusicVolume(), 1);
    EXPECT_FLOAT_EQ(Backend().EffectsVolume(), 0);
}

// The menu's sliders open on the player's volumes and change them as they are dragged.
TEST_F(EffectsFixture, TheVolumeSlidersShowAndSetTheStoredVolumes) {
    rt->Static<AudioVolumes>().SetMusic(0.4f);
    GameObject& panel = rt->CreateGameObject("Audio Sliders");
    Slider& music = rt->CreateGameObject("Music Slider", &panel.GetTransform()).AddComponent<Slider>();
    Slider& sfx = rt->CreateGameObject("Effects Slider", &panel.GetTransform()).AddComponent<Slider>();
    auto& sliders = panel.AddComponent<AudioSliders>();
    sliders.musicSlider = &music;
    sliders.effectsSlider = &sfx;
    rt.Step();
    EXPECT_FLOAT_EQ(music.GetValue(), 0.4f);
    EXPECT_FLOAT_EQ(sfx.GetValue(), Settings().DefaultEffectsVolume);

    sfx.SetValue(0.2f);
    music.SetValue(0);
    EXPECT_EQ(rt->Static<StoreService>().Get().GetInt(AudioVolumes::EFFECTS_KEY), 20);
    EXPECT_FLOAT_EQ(Backend().EffectsVolume(), 0.2f);
    EXPECT_EQ(Backend().MusicVolume(), 0);
}

// A limb coming off shakes the scene's camera rig once a frame; the player's setting (or the
// tuning's) keeps the camera still.
TEST_F(EffectsFixture, APopShakesTheCameraUnlessTheSettingIsOff) {
    GameObject& cameraObject = rt->CreateGameObject("Main Camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    CameraRig& rig = cameraObject.AddComponent<CameraRig>();
    const Vec3 at = camera.GetTransform().GetPosition();
    struct Case {
        const char* name;
        int storeValue;  // -1: not set
        bool tuning;
        bool shakes;
    } cases[] = {{"as shipped", -1, true, true}, {"player's setting off", 0, true, false},
                 {"player's setting on", 1, true, true}, {"tuning off", -1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore& store = rt->Static<StoreService>().Get();
        if (c.storeValue < 0) store.DeleteKey(SoundEffects::CAMERA_SHAKE_KEY);
        else store.SetInt(SoundEffects::CAMERA_SHAKE_KEY, c.storeValue);
        HitFeedbackSettings::Instance().CameraShake = c.tuning;
        rt.StepSeconds(1);  // any shake before is over
        ASSERT_FALSE(rig.IsShaking());
        effects->Pop(Id(0));
        rt.Step(2);  // the frame's sounds end it; the camera moves from the next frame on
        EXPECT_EQ(rig.IsShaking(), c.shakes);
        EXPECT_EQ(camera.GetTransform().GetPosition() == at, !c.shakes) << "a rig without targets shakes too";
        EXPECT_EQ(Played(), std::vector<std::string>{SoundEffects::POP}) << "the pop sounds either way";
        Backend().ClearEffects();
    }
    HitFeedbackSettings::Instance().CameraShake = true;
}
