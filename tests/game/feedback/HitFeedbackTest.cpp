// A figure's limbs with their HitFeedback: a hard hit on a hazard flashes the hit limb, thuds and
// pops; a soft touch does neither; a detachment that arrives twice pops once; and none of it
// moves a body differently.

#include <gtest/gtest.h>

#include <cstring>

#include "game/feedback/FeedbackSettings.h"
#include "game/feedback/HitFeedback.h"
#include "game/feedback/SoundEffects.h"
#include "platform/audio/AudioBackend.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;
using Game::Feedback::HitFeedback;
using Game::Feedback::HitFeedbackSettings;
using Game::Feedback::SoundEffects;

namespace {

const char* const LIMBS[] = {"UpperArmLeft", "LowerArmLeft", "HandLeft", "UpperArmRight", "LowerArmRight", "HandRight"};

// The standard figure flying right at `speed` into spikes beside its right hand.
struct HazardRun : OfflineScene {
    FigureBuilder figure{*rt, "Figure"};
    Player* player = nullptr;
    std::map<std::string, Color> before;

    void Build(bool withFeedback, float speed) {
        if (withFeedback) rt->Static<SoundEffects>();
        MainCamera();
        Hazard("Spikes", {1.4f, -0.5f}, 0.4f);
        player = &BuildStandardFigure(figure);
        for (auto& [name, part] : figure.parts) {
            part->GetComponent<SpriteRenderer>()->color = Color{0.2f, 0.4f, 0.9f, 1};
            before[name] = part->GetComponent<SpriteRenderer>()->color;
            figure.BodyOf(name).SetVelocity({speed, 0});
        }
        Steps(1);
    }
    SilentAudioBackend& Backend() { return rt->Static<AudioService>().Silent(); }
    int Played(const std::string& name) {
        const auto& played = Backend().EffectsPlayed();
        return int(std::count_if(played.begin(), played.end(), [&](const auto& e) { return e.name == name; }));
    }
    // The limbs whose sprite is not its colour from before.
    std::vector<std::string> Flashed() {
        std::vector<std::string> names;
        for (const char* limb : LIMBS)
            if (!(figure.PartOf(limb).GetComponent<SpriteRenderer>()->color == before[limb])) names.push_back(limb);
        return names;
    }
};

}  // namespace

TEST_F(HazardRun, EveryLimbOfASpawnedFigureGetsItsFeedback) {
    Build(true, 0);
    for (const char* limb : LIMBS) EXPECT_NE(figure.PartOf(limb).GetComponent<HitFeedback>(), nullptr) << limb;
    EXPECT_EQ(figure.PartOf("Torso").GetComponent<HitFeedback>(), nullptr) << "the torso is no limb";
}

TEST_F(HazardRun, AHardHitFlashesTheHitLimbThudsAndPops) {
    Build(true, 8);
    std::vector<std::string> flashed;
    for (int step = 0; step < 40 && flashed.empty(); ++step) {
        Steps(1);
        flashed = Flashed();
    }
    ASSERT_FALSE(flashed.empty()) << "a limb flashed";
    EXPECT_LE(flashed.size(), 2u) << "only what was hit flashes";
    EXPECT_GE(Played(SoundEffects::THUD), 1);
    EXPECT_LE(Played(SoundEffects::THUD), int(flashed.size())) << "one thud per limb that hit";
    EXPECT_EQ(Played(SoundEffects::POP), 1) << "the forearm and hand that came off pop once";
    EXPECT_TRUE(figure.LimbOf("LowerArmRight").IsDetached());

    // Back to its colour once the flash is over, before the detach animation recolours it.
    const float flash = HitFeedbackSettings::Instance().FlashSeconds;
    rt.StepSeconds(flash + STEP, STEP);
    EXPECT_TRUE(Flashed().empty());
}

TEST_F(HazardRun, ASoftTouchNeitherThudsNorFlashes) {
    Build(true, 0.3f);
    for (int step = 0; step < 200 && !figure.LimbOf("HandRight").IsDetached(); ++step) {
        Steps(1);
        EXPECT_TRUE(Flashed().empty());
    }
    ASSERT_TRUE(figure.LimbOf("HandRight").IsDetached()) << "the spikes still knock the arm off";
    Steps(1);
    EXPECT_EQ(Played(SoundEffects::THUD), 0);
    EXPECT_EQ(Played(SoundEffects::POP), 1);
}

TEST_F(HazardRun, ADetachmentArrivingTwicePopsOnce) {
    Build(true, 0);
    Limb& arm = figure.LimbOf("UpperArmLeft");
    arm.OnDetachedRPC({-1, 0}, 10);
    Steps(1);
    arm.OnDetachedRPC({-1, 0}, 10);
    figure.LimbOf("HandLeft").OnDetachedRPC({-1, 0}, 10);
    Steps(2);
    EXPECT_EQ(Played(SoundEffects::POP), 1);
}

namespace {
// Every body's position, angle and velocities after a hazard run, bit for bit.
std::vector<float> BodiesAfterARun(bool withFeedback) {
    struct Run : HazardRun {
        void TestBody() override {}
    } run;
    run.Build(withFeedback, 8);
    run.Steps(120);
    std::vector<float> state;
    for (auto& [name, part] : run.figure.parts) {
        Rigidbody2D& body = run.figure.BodyOf(name);
        Vec2 p = body.GetPosition(), v = body.GetVelocity();
        state.insert(state.end(), {p.x, p.y, body.GetRotation(), v.x, v.y, body.GetAngularVelocity()});
    }
    if (withFeedback) {
        EXPECT_GT(run.Backend().EffectsPlayed().size(), 0u);
    }
    return state;
}
}  // namespace

TEST(HitFeedbackPresentation, TheFeedbackMovesNoBodyDifferently) {
    std::vector<float> plain = BodiesAfterARun(false), shown = BodiesAfterARun(true);
    ASSERT_EQ(plain.size(), shown.size());
    EXPECT_EQ(std::memcmp(plain.data(), shown.data(), plain.size() * sizeof(float)), 0);
}
