/*
 * Checks a limb that detaches together with a listed group of transforms. RagdollPartLinker names
 * the parent body and the group, and LimbDetachable gathers the group's sprites from it when the
 * creation hooks run. Detach then takes the part out of the figure, removes its hinge and the
 * group's damageables, recolours and fades the sprites, and finally deactivates the part. Init
 * supplies the animation settings and belongs before Detach.
 */
#include <gtest/gtest.h>

#include "game/player/DetachAnimationSettings.h"
#include "game/player/LimbDetachable.h"
#include "game/player/LimbPartDamagable.h"
#include "game/player/RagdollPartLinker.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;
using Game::Scripts::LimbDetachable;
using Game::Scripts::LimbPartDamagable;
using Game::Scripts::RagdollPartLinker;

namespace {

// A body with a part hung on it; the part's group is itself, a child with a sprite and a
// damageable, and a child without a sprite.
struct LimbDetachableTest : OfflineScene {
    GameObject *body = nullptr, *part = nullptr, *tip = nullptr, *bare = nullptr;
    LimbDetachable* detachable = nullptr;
    DetachAnimationSettings settings;

    void SetUp() override {
        // The linker's group is filled in after the linker is added, so the hooks have to wait for
        // the end of SetUp to see it.
        Runtime::CreationBatch batch(*rt);
        body = &rt->CreateGameObject("Body");
        body->AddComponent<Rigidbody2D>().SetGravityScale(0);
        body->AddComponent<BoxCollider2D>();
        part = &rt->CreateGameObject("Part", &body->GetTransform());
        part->GetTransform().SetPosition({1, 0});
        part->AddComponent<Rigidbody2D>().SetGravityScale(0);
        part->AddComponent<BoxCollider2D>().SetSize({0.8f, 0.3f});
        part->AddComponent<SpriteRenderer>().color = Color::Red();
        auto& hinge = part->AddComponent<HingeJoint2D>();
        hinge.SetConnectedBody(body->GetComponent<Rigidbody2D>());
        hinge.SetAnchor({-0.5f, 0});
        tip = &rt->CreateGameObject("Tip", &part->GetTransform());
        tip->GetTransform().SetPosition({1.5f, 0});
        tip->AddComponent<SpriteRenderer>().color = Color::Blue();
        tip->AddComponent<LimbPartDamagable>();
        bare = &rt->CreateGameObject("Bare", &part->GetTransform());
        auto& linker = part->AddComponent<RagdollPartLinker>();
        linker._limbParent = body->GetComponent<Rigidbody2D>();
        // The order matters to the sprite test: the part comes first and gets index 0, the tip
        // gets index 1, and the bare child adds no entry.
        linker._limbsGroup = {&part->GetTransform(), &tip->GetTransform(), &bare->GetTransform()};
        detachable = &part->AddComponent<LimbDetachable>();
    }
};

}  // namespace

TEST_F(LimbDetachableTest, CollectsTheSpritesOfItsGroupSkippingMembersWithout) {
    ASSERT_EQ(detachable->GroupSprites().size(), 2u);
    EXPECT_EQ(detachable->GroupSprites()[0].Get(), part->GetComponent<SpriteRenderer>());
    EXPECT_EQ(detachable->GroupSprites()[1].Get(), tip->GetComponent<SpriteRenderer>());
    auto& linker = Testing::ComponentOf<RagdollPartLinker>(*part);
    EXPECT_TRUE(linker.HasParent());
    EXPECT_TRUE(linker.HasGroup());
}

TEST_F(LimbDetachableTest, DetachLeavesTheFigureStopsDamageAndFadesTheGroupOut) {
    Steps(2);
    // Leaving the parent must keep the world position, so it is noted before the detachment and
    // compared right after it, with no step between.
    Vec3 before = part->GetTransform().GetPosition();
    detachable->Init(&settings);
    detachable->Detach({{1, 0}, 5});
    EXPECT_EQ(part->GetTransform().GetParent(), nullptr) << "a root object now";
    EXPECT_NEAR(part->GetTransform().GetPosition().x, before.x, 1e-5f);
    EXPECT_EQ(Testing::ComponentOf<HingeJoint2D>(*part).Joint(), nullptr) << "the bodies part at once";
    // The joint is gone within the call, but the hinge and damageable components are checked only
    // after a step has passed.
    Steps(1);
    EXPECT_EQ(part->GetComponent<HingeJoint2D>(), nullptr);
    EXPECT_EQ(tip->GetComponent<LimbPartDamagable>(), nullptr) << "detached parts pass no damage on";

    SpriteRenderer& own = Testing::ComponentOf<SpriteRenderer>(*part);
    SpriteRenderer& tipSprite = Testing::ComponentOf<SpriteRenderer>(*tip);
    rt.StepSeconds(0.6f, STEP);  // the colour changes over the first 0.5 s, before the fade
    // Red starts without green and blue without red, so each check reads a channel that the
    // sprite's first colour did not fill.
    EXPECT_NEAR(own.color.g, settings.DatachedColor.g, 1e-3f);
    EXPECT_NEAR(tipSprite.color.r, settings.DatachedColor.r, 1e-3f);
    EXPECT_GT(own.Amount(), 0.9f);
    // The two times enclose the end of the fade: at about 4.3 s the part is faint but active, at
    // about 4.7 s it is gone.
    rt.StepSeconds(3.7f, STEP);  // 4.3 s
    EXPECT_TRUE(part->IsActiveSelf());
    EXPECT_LT(own.Amount(), 0.5f);
    rt.StepSeconds(0.4f, STEP);  // 4.7 s
    EXPECT_FALSE(part->IsActiveSelf());
    EXPECT_NEAR(tipSprite.Amount(), 0, 1e-4f);
}

TEST_F(LimbDetachableTest, DetachBeforeInitIsLoggedAndUsesTheGlobalSettings) {
    Steps(1);
    // The missing Init costs a log message, not the animation: the detachment still runs to its
    // end.
    detachable->Detach({});
    EXPECT_TRUE(rt.LogContains("Detach before Init"));
    // Waits for the delay and the fade of the shared settings plus 0.2 s, or ten steps, so the
    // test follows those settings if they change.
    rt.StepSeconds(DetachAnimationSettings::Instance().FadeDelay + DetachAnimationSettings::Instance().FadeTime + 0.2f, STEP);
    EXPECT_FALSE(part->IsActiveSelf());
}
