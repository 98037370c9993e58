/*
 * Checks how a contact becomes damage and how damage climbs through a figure. The fixture puts a
 * static damager at the origin and sends bodies down onto it; the damager asks the touched
 * object's damageable whether it accepts before it hurts it. A recorder at the top of the chain
 * keeps each hit that arrives. The last test leaves physics out and calls the linked body parts
 * directly, from the hand up to the figure.
 */
#include <gtest/gtest.h>

#include "game/player/CollisionLimbDamager.h"
#include "game/player/LimbPartDamagable.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;
using Game::Scripts::CollisionLimbDamager;
using Game::Scripts::ILimbDamagable;
using Game::Scripts::LimbPartDamagable;
using Project::Scripts::Game::NPC::CollisionDetector;

namespace {

// The top of a damage chain: records what reaches it.
struct DamageRecorder : Behaviour, ILimbDamagable {
    bool accepts = true;
    struct Hit {
        int damage;
        LimbDetachContext context;
    };
    std::vector<Hit> hits;
    void TakeDamage(int damage, LimbDetachContext context) override { hits.push_back({damage, context}); }
    bool CanTakeDamage() override { return accepts; }
};

struct LimbDamageTest : OfflineScene {
    CollisionLimbDamager* damager = nullptr;

    // A static damager on "Default" at the origin whose detector sees every layer.
    void SetUp() override {
        // Holds the creation hooks back until SetUp returns, so they find the detector reference
        // and the damage settings already in place.
        Runtime::CreationBatch batch(*rt);
        GameObject& g = rt->CreateGameObject("Saw");
        g.AddComponent<BoxCollider2D>().SetSize({1, 1});
        auto& detector = g.AddComponent<CollisionDetector>();
        damager = &g.AddComponent<CollisionLimbDamager>();
        damager->_collisionDetector = &detector;
        damager->_damageAmount = 2;
        // Equal bounds leave a single possible force, so a test can compare it with exactly 3.
        damager->_forceStrengthMin = 3;
        damager->_forceStrenghtMax = 3;
        detector.OverrideLayer(LayerMask{0xFFFFFFFFu});
    }

    // A body coming down onto the damager from above.
    GameObject& Faller(const std::string& name, Transform* parent = nullptr) {
        GameObject& g = rt->CreateGameObject(name, parent);
        // The underside starts at 1.5 - 0.2 = 1.3 and the damager's top is at 0.5. The gap of 0.8
        // at 5 units per second takes 0.16 s, about 8 of the 30 steps the tests run.
        g.GetTransform().SetPosition({0, 1.5f});
        auto& body = g.AddComponent<Rigidbody2D>();
        body.SetGravityScale(0);
        body.SetVelocity({0, -5});
        g.AddComponent<BoxCollider2D>().SetSize({0.4f, 0.4f});
        return g;
    }
};

}  // namespace

TEST_F(LimbDamageTest, AContactHurtsTheTouchedObjectWithTheDamageAndAKnockAlongTheNormal) {
    auto& target = Faller("Target").AddComponent<DamageRecorder>();
    Steps(30);
    ASSERT_EQ(target.hits.size(), 1u);
    EXPECT_EQ(target.hits[0].damage, 2);
    EXPECT_FLOAT_EQ(target.hits[0].context.Force, 3) << "min and max both 3";
    EXPECT_NEAR(target.hits[0].context.Direction.x, 0, 1e-4f);
    EXPECT_NEAR(target.hits[0].context.Direction.y, 1, 1e-4f) << "away from the damager, toward the target";
}

TEST_F(LimbDamageTest, NothingWithoutADamageableOnTheTouchedObjectItself) {
    GameObject& holder = rt->CreateGameObject("Holder");
    auto& above = holder.AddComponent<DamageRecorder>();
    // The fall still ends in a contact, so an empty list means the parent was not searched.
    // LimbPartDamagable differs: it does look upward.
    Faller("Plain", &holder.GetTransform());  // the damageable sits only on its parent
    Steps(30);
    EXPECT_TRUE(above.hits.empty());
}

TEST_F(LimbDamageTest, ADamageableThatRefusesGetsNoCall) {
    auto& target = Faller("Target").AddComponent<DamageRecorder>();
    // The recorder stores every call whatever this flag says, so an empty list proves that
    // CanTakeDamage was asked first.
    target.accepts = false;
    Steps(30);
    EXPECT_TRUE(target.hits.empty());
}

TEST_F(LimbDamageTest, BodyPartsPassDamageUpToTheNearestDamageableAboveThem) {
    DamageRecorder *top = nullptr, *ownRecorder = nullptr;
    LimbPartDamagable *armPart = nullptr, *handPart = nullptr, *lonely = nullptr;
    {
        Runtime::CreationBatch batch(*rt);  // the parts look upward in their creation hooks
        GameObject& figure = rt->CreateGameObject("Figure");
        top = &figure.AddComponent<DamageRecorder>();
        GameObject& arm = rt->CreateGameObject("Arm", &figure.GetTransform());
        armPart = &arm.AddComponent<LimbPartDamagable>();
        GameObject& hand = rt->CreateGameObject("Hand", &arm.GetTransform());
        ownRecorder = &hand.AddComponent<DamageRecorder>();  // on the part's own object: not searched
        handPart = &hand.AddComponent<LimbPartDamagable>();
        lonely = &rt->CreateGameObject("Loose").AddComponent<LimbPartDamagable>();
    }
    // The links can be read only after the block above has closed the batch.
    EXPECT_EQ(handPart->Handler(), armPart);
    EXPECT_EQ(armPart->Handler(), top);
    // Goes from the hand to the arm to the top, with damage 4 and force 7 unchanged on the way.
    handPart->TakeDamage(4, {{1, 0}, 7});
    ASSERT_EQ(top->hits.size(), 1u);
    EXPECT_EQ(top->hits[0].damage, 4);
    EXPECT_FLOAT_EQ(top->hits[0].context.Force, 7);
    EXPECT_TRUE(ownRecorder->hits.empty());
    EXPECT_TRUE(handPart->CanTakeDamage());
    top->accepts = false;
    // The answer comes from the top at the time of the call; a value remembered from the line
    // before the change would still be true.
    EXPECT_FALSE(handPart->CanTakeDamage());

    EXPECT_FALSE(lonely->CanTakeDamage()) << "nothing above takes damage";
    lonely->TakeDamage(1, {});  // ignored
}
