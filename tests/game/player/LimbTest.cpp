#include <gtest/gtest.h>

#include <cmath>

#include "game/player/DetachAnimationSettings.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;

namespace {

struct LimbTest : OfflineScene {
    DetachLog* log = nullptr;

    // Created before any figure, so that it can listen from the first detachment on.
    void SetUp() override { log = &rt->CreateGameObject("Log").AddComponent<DetachLog>(); }

    void ListenToAll(FigureBuilder& f) {
        for (auto& [name, part] : f.parts)
            if (auto* limb = part->GetComponent<Limb>()) log->Listen(*limb);
    }
    static Vec2 Momentum(FigureBuilder& f, std::initializer_list<const char*> names) {
        Vec2 total;
        for (const char* n : names) total += f.BodyOf(n).GetVelocity() * f.BodyOf(n).GetMass();
        return total;
    }
    static bool HingeOn(FigureBuilder& f, const char* name) {
        auto& hinge = Testing::ComponentOf<HingeJoint2D>(f.PartOf(name));
        return hinge.IsEnabled() && hinge.Joint() != nullptr;
    }
    int DebrisLayer() { return *rt->Static<Assets>().Project().NameToLayer(Limb::DETACHED_LAYER); }
    int EffectsUnder(FigureBuilder& f, const char* name) {
        int n = 0;
        for (Transform* child : f.PartOf(name).GetTransform().Children()) n += child->GetGameObject().Name() == "DetachEffect";
        return n;
    }
};

// Torso with an inner "Arm" that has two leaf fingers, and a spare limb (so the figure lives
// on after the arm is gone).
Player& BuildForkedArm(FigureBuilder& f) {
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.LimbPart("Spare", {0, -0.8f}, {0.2f, 0.4f}, "Torso", {0, 0.2f});
    // The anchor puts the hinge at 0.6 - 0.3 = 0.3, the torso's right edge. The fingers hang at
    // 1.0 - 0.1 = 0.9, the arm's far end.
    f.LimbPart("Arm", {0.6f, 0}, {0.6f, 0.2f}, "Torso", {-0.3f, 0});
    f.LimbPart("FingerA", {1.0f, 0.1f}, {0.2f, 0.1f}, "Arm", {-0.1f, 0});
    f.LimbPart("FingerB", {1.0f, -0.1f}, {0.2f, 0.1f}, "Arm", {-0.1f, 0});
    f.Dependents("Arm", {"FingerA", "FingerB"});
    return f.Finish("Torso");
}

}  // namespace

TEST_F(LimbTest, HittingALeafTakesItsInnerLimbAndBothLeavesWithOneImpulse) {
    FigureBuilder f(*rt, "Alice");
    BuildForkedArm(f);
    ListenToAll(f);
    Steps(1);

    f.LimbOf("FingerA").Detach({{1, 0}, 3});
    for (const char* n : {"Arm", "FingerA", "FingerB"}) EXPECT_TRUE(f.LimbOf(n).IsDetached()) << n;
    EXPECT_EQ(log->names.size(), 3u) << "one OnDetached per limb";
    for (const char* n : {"Arm", "FingerA", "FingerB"}) {
        EXPECT_EQ(log->Count(n), 1) << n;
        EXPECT_EQ(f.PartOf(n).GetLayer(), DebrisLayer()) << n << " now meets only the arena's wall";
    }
    EXPECT_FALSE(HingeOn(f, "Arm")) << "the inner limb comes loose";
    EXPECT_TRUE(HingeOn(f, "FingerA")) << "leaves stay hung on it";
    EXPECT_TRUE(HingeOn(f, "FingerB"));

    Steps(1);
    Vec2 momentum = Momentum(f, {"Arm", "FingerA", "FingerB"});
    EXPECT_NEAR(momentum.x, 3, 0.05f) << "one impulse of direction x force, on the inner limb only";
    EXPECT_NEAR(momentum.y, 0, 0.05f);
    EXPECT_NEAR(f.BodyOf("Torso").GetVelocity().Length(), 0, 1e-4f);
}

TEST_F(LimbTest, AChainComesOffAsTwoPiecesEachWithItsOwnImpulse) {
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    ListenToAll(f);
    Steps(1);

    f.LimbOf("UpperArmLeft").Detach({{0, -1}, 2});
    for (const char* n : {"UpperArmLeft", "LowerArmLeft", "HandLeft"}) EXPECT_TRUE(f.LimbOf(n).IsDetached()) << n;
    EXPECT_FALSE(f.LimbOf("UpperArmRight").IsDetached());
    EXPECT_FALSE(HingeOn(f, "UpperArmLeft"));
    // The lower arm is an inner limb as well, so its hinge breaks too and the chain falls into two
    // pieces: the upper arm alone, and the lower arm with the hand.
    EXPECT_FALSE(HingeOn(f, "LowerArmLeft"));
    EXPECT_TRUE(HingeOn(f, "HandLeft")) << "the hand stays on the lower arm";

    Steps(1);
    EXPECT_NEAR(Momentum(f, {"UpperArmLeft"}).y, -2, 0.05f);
    // Both pieces get the full -2, so the impulse is not shared out along the chain.
    EXPECT_NEAR(Momentum(f, {"LowerArmLeft", "HandLeft"}).y, -2, 0.05f);
}

TEST_F(LimbTest, ADependentOfTwoInnerLimbsComesOffOnceWithWhicheverGoesFirst) {
    FigureBuilder f(*rt, "Alice");
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.LimbPart("A", {0.5f, 0.3f}, {0.4f, 0.2f}, "Torso", {-0.2f, 0});
    f.LimbPart("B", {0.5f, -0.3f}, {0.4f, 0.2f}, "Torso", {-0.2f, 0});
    f.LimbPart("Shared", {0.9f, 0}, {0.2f, 0.2f}, "A", {-0.1f, 0});
    f.Dependents("A", {"Shared"});
    // The shared limb hangs by its hinge on A only, but both inner limbs list it as a dependent.
    f.Dependents("B", {"Shared"});
    Player& player = f.Finish("Torso");
    ListenToAll(f);
    Steps(1);

    f.LimbOf("A").Detach({{1, 0}, 1});
    EXPECT_TRUE(f.LimbOf("Shared").IsDetached());
    EXPECT_FALSE(f.LimbOf("B").IsDetached());
    // B still lists the limb that has already gone; it has to skip it without a second OnDetached.
    f.LimbOf("B").Detach({{1, 0}, 1});
    f.LimbOf("Shared").Detach({{1, 0}, 1});  // already gone: nothing
    EXPECT_EQ(log->Count("Shared"), 1);
    // A, Shared and B, once each. They were all the limbs the figure had, so it is dead.
    EXPECT_EQ(log->names.size(), 3u);
    EXPECT_TRUE(player.IsDead());
}

TEST_F(LimbTest, AFigureWithASingleLimbDiesOnItsFirstDetachment) {
    BusRecorder bus;
    // Subscribed before the figure exists, so no event of its life can be missed.
    bus.Subscribe();
    FigureBuilder f(*rt, "Solo");
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.LimbPart("Tail", {0, -0.7f}, {0.2f, 0.4f}, "Torso", {0, 0.2f});
    Player& player = f.Finish("Torso");
    Steps(1);
    f.LimbOf("Tail").Detach({{0, -1}, 1});
    EXPECT_TRUE(player.IsDead());
    // Exactly one death event for the one detachment.
    ASSERT_EQ(bus.deaths.size(), 1u);
}

TEST_F(LimbTest, ALeafWithoutALimbAboveDetachesOnlyItself) {
    FigureBuilder f(*rt, "Alice");
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.LimbPart("Glove", {0.5f, 0}, {0.2f, 0.2f}, "Torso", {-0.1f, 0});  // hangs on the torso, not on a limb
    f.LimbPart("Loose", {-0.5f, 0}, {0.2f, 0.2f}, "");                 // no hinge at all
    // Remains attached, so the figure still has a limb after the other two have gone and does not
    // die.
    f.LimbPart("Spare", {0, -0.7f}, {0.2f, 0.2f}, "Torso", {0, 0.1f});
    Player& player = f.Finish("Torso");
    ListenToAll(f);
    Steps(1);
    f.LimbOf("Glove").Detach({{1, 0}, 1});
    f.LimbOf("Loose").Detach({{1, 0}, 1});
    // Compares the whole list, so a further limb coming off or a changed order would fail as well.
    EXPECT_EQ(log->names, (std::vector<std::string>{"Glove", "Loose"}));
    EXPECT_TRUE(HingeOn(f, "Glove")) << "a leaf keeps its hinge";
    EXPECT_FALSE(player.IsDead());
}

TEST_F(LimbTest, DetachEffectsOnlyWhereAnInnerLimbsHingeBroke) {
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    // Set after the figure is finished, which is early enough because the template is needed only
    // at the detachment.
    Testing::ComponentOf<LimbController>(*f.controllerObject).vfxDetachTemplate.path = "templates/DetachEffect";
    Steps(1);
    f.LimbOf("UpperArmLeft").Detach({{0, -1}, 2});
    EXPECT_EQ(EffectsUnder(f, "UpperArmLeft"), 1);
    EXPECT_EQ(EffectsUnder(f, "LowerArmLeft"), 1);
    // The hand's hinge did not break, so there is no place of separation to mark.
    EXPECT_EQ(EffectsUnder(f, "HandLeft"), 0);

    // Placed at the hinge anchor, turned to point from the anchor to the limb's centre.
    Transform* effect = &Testing::Found(f.PartOf("UpperArmLeft").GetTransform().GetChild(0), "the detach effect");
    Vec2 anchor = Testing::ComponentOf<HingeJoint2D>(f.PartOf("UpperArmLeft")).GetAnchor();
    EXPECT_NEAR(effect->GetLocalPosition().x, anchor.x, 1e-4f);
    EXPECT_NEAR(effect->GetLocalPosition().y, anchor.y, 1e-4f);
    Vec3 limb = f.PartOf("UpperArmLeft").GetTransform().GetPosition();
    Vec3 anchorWorld = f.PartOf("UpperArmLeft").GetTransform().TransformPoint({anchor.x, anchor.y, 0});
    // The centre is at (-0.45, 0.25) and the anchor at (-0.45, 0.5), so the direction is straight
    // down and the angle -90 degrees.
    float expected = std::atan2(limb.y - anchorWorld.y, limb.x - anchorWorld.x) * RAD2DEG;
    // Compares the angles around the circle, since 270 and -90 are the same rotation.
    EXPECT_NEAR(Mathf::DeltaAngle(effect->GetEulerAngles().z, expected), 0, 0.01f);
}

TEST_F(LimbTest, DetachedSpritesTurnGreyAfterTheDelayFadeOutAndTheLimbGoesAt4p5Seconds) {
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    Steps(1);
    SpriteRenderer& sprite = Testing::ComponentOf<SpriteRenderer>(f.PartOf("UpperArmLeft"));
    // A copy, because the sprite behind the reference changes colour during the test.
    const Color start = sprite.color;
    const Color grey = DetachAnimationSettings::Instance().DatachedColor;
    f.LimbOf("UpperArmLeft").Detach({{0, -1}, 1});

    rt.StepSeconds(0.4f, STEP);
    EXPECT_EQ(sprite.color, start) << "nothing changes during the delay";
    EXPECT_FLOAT_EQ(sprite.Amount(), 1);
    rt.StepSeconds(0.7f, STEP);  // 1.1 s: the colour change (0.5 .. 1.0 s) is done
    EXPECT_NEAR(sprite.color.r, grey.r, 1e-3f);
    EXPECT_NEAR(sprite.color.g, grey.g, 1e-3f);
    EXPECT_GT(sprite.Amount(), 0);
    // The fade is already under way at 1.1 s, so it does not wait for some later stage of the
    // animation.
    EXPECT_LT(sprite.Amount(), 1);
    rt.StepSeconds(3.3f, STEP);  // 4.4 s
    // The checks at 4.4 s and 4.6 s enclose the moment when the limb is deactivated.
    EXPECT_TRUE(f.PartOf("UpperArmLeft").IsActiveSelf());
    rt.StepSeconds(0.2f, STEP);  // 4.6 s
    EXPECT_FALSE(f.PartOf("UpperArmLeft").IsActiveSelf());
    EXPECT_NEAR(sprite.Amount(), 0, 1e-4f);
    // Detach was called on the upper arm only; the hand runs the same animation as part of its
    // chain.
    EXPECT_FALSE(f.PartOf("HandLeft").IsActiveSelf()) << "every detached limb goes";
    EXPECT_TRUE(f.PartOf("UpperArmRight").IsActiveSelf());
}
