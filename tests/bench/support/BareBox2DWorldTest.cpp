#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "bench/support/BareBox2DWorld.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/SpringJoint2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;
using Bench::BareBox2DWorld;

namespace {

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The first body (in list order) whose state differs in any bit; -1 when none does.
int FirstDifferentBody(const b2World& a, const b2World& b) {
    if (a.GetBodyCount() != b.GetBodyCount()) return 0;
    int i = 0;
    for (const b2Body *x = a.GetBodyList(), *y = b.GetBodyList(); x && y; x = x->GetNext(), y = y->GetNext(), ++i) {
        float ax = x->GetAngle(), ay = y->GetAngle(), wx = x->GetAngularVelocity(), wy = y->GetAngularVelocity();
        bool same = SameBits(&x->GetPosition(), &y->GetPosition(), sizeof(b2Vec2)) && SameBits(&ax, &ay, sizeof ax) &&
                    SameBits(&x->GetLinearVelocity(), &y->GetLinearVelocity(), sizeof(b2Vec2)) &&
                    SameBits(&wx, &wy, sizeof wx) && x->IsAwake() == y->IsAwake();
        if (!same) return i;
    }
    return -1;
}

// A world without contacts: a chain of two boxes hinged to the ground, a ball on a drag spring
// whose world end code moves, and a weightless ball that code puts somewhere every frame.
struct BareBox2DWorldTest : PhysicsScene {
    SpringJoint2D* spring = nullptr;
    GameObject* dragged = nullptr;
    GameObject* placed = nullptr;

    void MakeWorld() {
        GameObject& top = DynamicBox("Top", {0, 0}, {0.2f, 1});
        auto& topHinge = top.AddComponent<HingeJoint2D>();
        topHinge.SetAnchor({0, 0.5f});
        GameObject& bottom = DynamicBox("Bottom", {0, -1}, {0.2f, 1});
        auto& bottomHinge = bottom.AddComponent<HingeJoint2D>();
        bottomHinge.SetConnectedBody(&Body(top));
        bottomHinge.SetAnchor({0, 0.5f});
        Body(top).SetAngularVelocity(90);

        dragged = &DynamicBall("Dragged", {6, 0});
        Body(*dragged).SetLinearDrag(4);
        spring = &dragged->AddComponent<SpringJoint2D>();
        spring->SetAutoConfigureDistance(false);
        spring->SetDistance(0);
        spring->SetFrequency(2);
        spring->SetAnchor({0, 0});
        spring->SetConnectedAnchor({6, 0});

        placed = &DynamicBall("Placed", {-6, 0});
        Body(*placed).SetGravityScale(0);
        Physics2D::SyncTransforms();  // joints are made; nothing has stepped yet
    }
    // What the game's code does in a frame: drags the spring's end, puts a body somewhere.
    // The spring's end stays still for a while (the dragged ball falls asleep), then moves
    // far, then by a hair, so the ball hardly moves but is woken every frame; the placed ball
    // moves by a hair too and has no velocity, so only being woken keeps it from sleeping.
    void Frame(int i) {
        float t = float(i) * STEP;
        if (i > 300) spring->SetConnectedAnchor({6 + 1e-4f * std::sin(t), 1e-4f * std::cos(t)});
        else if (i > 150) spring->SetConnectedAnchor({6 + std::sin(t), std::cos(t)});
        Body(*placed).SetPosition({-6, 1e-3f * std::sin(3 * t)});
        Steps(1);
    }
};

}  // namespace

TEST_F(BareBox2DWorldTest, TheCopyReplayingTheEnginesChangesStepsToTheSameBits) {
    MakeWorld();
    BareBox2DWorld bare(world);
    world.SetStepObserver(&bare);
    EXPECT_EQ(bare.BodyCount(), world.BodyCount());
    EXPECT_EQ(bare.JointCount(), world.JointCount());
    EXPECT_EQ(FirstDifferentBody(world.World(), bare.World()), -1);
    bool sleptOnce = false;
    for (int i = 0; i < 700; ++i) {
        SCOPED_TRACE(i);
        Frame(i);
        bare.RecordFrame();
        bare.Step(STEP);
        sleptOnce |= !Body(*dragged).IsAwake();
        ASSERT_EQ(FirstDifferentBody(world.World(), bare.World()), -1);
        if (i > 0) {
            EXPECT_GT(bare.ChangesLastStep(), 0) << "the placed ball moves every frame";
        }
    }
    EXPECT_TRUE(sleptOnce) << "the dragged ball fell asleep before its spring moved again";
    EXPECT_EQ(bare.Problem(), "");
}

TEST_F(BareBox2DWorldTest, TheCopyRunsBehindTheEngineFromItsQueueOfFrames) {
    MakeWorld();
    BareBox2DWorld bare(world);
    world.SetStepObserver(&bare);
    for (int i = 0; i < 40; ++i) {
        Frame(i);
        bare.RecordFrame();
    }
    EXPECT_EQ(bare.QueuedFrames(), 40);
    for (int i = 0; i < 40; ++i) bare.Step(STEP);
    EXPECT_EQ(bare.QueuedFrames(), 0);
    EXPECT_EQ(FirstDifferentBody(world.World(), bare.World()), -1);
    bare.Step(STEP);
    EXPECT_NE(bare.Problem(), "") << "a step with no frame recorded is reported";
}

TEST_F(BareBox2DWorldTest, TheCopysFilterAnswersLikeTheEngineAndAChangedAnswerIsCounted) {
    GameObject& ground = StaticBox("Ground", {0, 0}, {20, 1});
    GameObject& resting = DynamicBall("Resting", {-4, 1});
    GameObject& ignoring = DynamicBall("Ignoring", {0, 1});
    Physics2D::IgnoreCollision(Shape(ignoring), Shape(ground));
    GameObject& apart = DynamicBall("OtherLayer", {4, 1}, 0.5f, 9);
    world.IgnoreLayerCollision(0, 9, true);
    Physics2D::SyncTransforms();
    BareBox2DWorld bare(world);
    world.SetStepObserver(&bare);
    for (int i = 0; i < 50; ++i) {
        Steps(1);
        bare.RecordFrame();
        bare.Step(STEP);
    }
    // The copy's bodies by their places in the world's list (the same in both).
    auto heightInCopy = [&](GameObject& g) {
        const b2Body* copy = bare.World().GetBodyList();
        for (const b2Body* b = world.World().GetBodyList(); b && copy; b = b->GetNext(), copy = copy->GetNext())
            if (b == Body(g).Body()) return copy->GetPosition().y;
        return 0.0f;
    };
    EXPECT_NEAR(heightInCopy(resting), 1, 0.05f);
    EXPECT_LT(heightInCopy(ignoring), 0) << "an ignore-pair";
    EXPECT_LT(heightInCopy(apart), 0) << "layers that do not meet";
    EXPECT_EQ(bare.FilterMismatches(), 0);
    world.IgnoreLayerCollision(0, 9, false);
    EXPECT_GT(bare.FilterMismatches(), 0);
}

TEST_F(BareBox2DWorldTest, AnEngineWorldThatLosesABodyIsReported) {
    MakeWorld();
    BareBox2DWorld bare(world);
    world.SetStepObserver(&bare);
    Frame(0);
    bare.RecordFrame();
    EXPECT_EQ(bare.Problem(), "");
    rt->Destroy(Testing::Found(rt->FindGameObject("Bottom"), "the lower box"));
    Frame(1);  // the box goes at the end of this frame
    bare.RecordFrame();
    EXPECT_EQ(bare.Problem(), "");
    Frame(2);
    bare.RecordFrame();
    EXPECT_NE(bare.Problem(), "");
    EXPECT_EQ(bare.FilterMismatches(), -1);
}
