#include <gtest/gtest.h>

#include <set>

#include "game/match/ArenaCreator.h"
#include "game/hud/SmallBehaviours.h"
#include "game/player/Rb2DSynchronizer.h"
#include "platform/physics/EdgeCollider2D.h"
#include "tests/game/player/FigureKit.h"
#include "tests/support/Found.h"

using namespace FigureKit;

namespace {

using ContentTest = OfflineScene;

// Compared as a set with the names of all objects that carry a sprite: a missing, extra or renamed
// part fails, while two parts of the same name would count once.
const std::set<std::string> PAINTED = {"Head", "Nose", "Neck", "UpperTorso", "LowerTorso", "UpperArmLeft",
                                       "LowerArmLeft", "HandLeft", "UpperArmRight", "LowerArmRight", "HandRight",
                                       "UpperLegLeft", "LowerLegLeft", "FootLeft", "UpperLegRight", "LowerLegRight",
                                       "FootRight"};

// Builds the figure straight from the asset, not through RoomClient, and leaves it without Init or
// control.
Player& MakeFigure(Runtime& rt) {
    return Testing::ComponentOf<Player>(Testing::Found(rt.Static<Assets>().Instantiate("templates/Player"), "templates/Player"));
}

}  // namespace

TEST_F(ContentTest, ThePlayerTemplateIsAHingedRagdollOfTheSeventeenPaintedParts) {
    Player& player = MakeFigure(*rt);
    GameObject& root = player.GetGameObject();
    EXPECT_NE(root.GetComponent<NetworkView>(), nullptr);
    EXPECT_NE(player.Controller(), nullptr);
    ASSERT_NE(player.Limbs(), nullptr);
    ASSERT_NE(player.CameraTarget(), nullptr);

    std::set<std::string> painted;
    for (SpriteRenderer* s : root.GetComponentsInChildren<SpriteRenderer>()) painted.insert(s->GetGameObject().Name());
    EXPECT_EQ(painted, PAINTED);

    auto bodies = root.GetComponentsInChildren<Rigidbody2D>();
    EXPECT_EQ(bodies.size(), 16u) << "every painted part but the nose is a body";
    for (Rigidbody2D* body : bodies) {
        GameObject& part = body->GetGameObject();
        EXPECT_FLOAT_EQ(body->GetGravityScale(), 0) << part.Name() << ": the arena is seen from above";
        EXPECT_NE(part.GetComponent<Collider2D>(), nullptr) << part.Name();
        auto* sync = part.GetComponent<Rb2DSynchronizer>();
        ASSERT_NE(sync, nullptr) << part.Name();
        // The synchronizer must refer to the body of its own part; a reference to a neighbour's
        // body would pass a mere null check.
        EXPECT_EQ(sync->_rigidbody.Get(), body);
        // The upper torso is the root of the joint tree: of the 16 bodies, the other 15 each hang
        // on another body by a hinge.
        if (part.Name() == "UpperTorso") continue;
        auto* hinge = part.GetComponent<HingeJoint2D>();
        ASSERT_NE(hinge, nullptr) << part.Name();
        EXPECT_NE(hinge->GetConnectedBody(), nullptr) << part.Name();
        EXPECT_TRUE(hinge->GetUseLimits()) << part.Name();
        EXPECT_LT(hinge->GetLimits().min, hinge->GetLimits().max) << part.Name();
        EXPECT_LE(hinge->GetLimits().max - hinge->GetLimits().min, 240) << part.Name();
    }

    // Arms and legs: upper -> lower -> hand or foot, each limb with its own view.
    const auto& limbs = player.Limbs()->Limbs();
    // Two sides times arm and leg times three parts gives 12.
    EXPECT_EQ(limbs.size(), 12u);
    for (const char* side : {"Left", "Right"}) {
        for (auto [upper, lower, end] : {std::tuple{"UpperArm", "LowerArm", "Hand"}, {"UpperLeg", "LowerLeg", "Foot"}}) {
            // Joins the path from part and side: "UpperArm" and "Left" give
            // "Ragdoll/UpperArmLeft".
            auto find = [&](const std::string& n) { return &Testing::ComponentAt<Limb>(root.GetTransform(), "Ragdoll/" + n + side); };
            Limb* u = find(upper);
            Limb* l = find(lower);
            Limb* e = find(end);
            // Exactly one dependant per link keeps the chain from forking, and the hand or foot at
            // its end has none.
            ASSERT_EQ(u->Dependants().size(), 1u);
            EXPECT_EQ(u->Dependants()[0].Get(), l);
            ASSERT_EQ(l->Dependants().size(), 1u);
            EXPECT_EQ(l->Dependants()[0].Get(), e);
            EXPECT_FALSE(e->HasDependants());
            // The hinge points the other way from the dependants: the lower part lists the hand,
            // and the hand's hinge connects back to the lower part.
            EXPECT_EQ(Testing::Found(e->HingeJoint(), "the hinge of " + e->GetGameObject().Name()).GetConnectedBody(),
                      l->Rigidbody());
            for (Limb* limb : {u, l, e}) EXPECT_EQ(limb->View(), limb->GetGameObject().GetComponent<NetworkView>());
        }
    }
}

TEST_F(ContentTest, AFigureLeftAloneHoldsTogether) {
    Player& player = MakeFigure(*rt);
    rt.StepSeconds(3, STEP);
    for (HingeJoint2D* hinge : player.GetGameObject().GetComponentsInChildren<HingeJoint2D>()) {
        // Both anchors describe the same pivot, each seen from one of the two bodies, so their
        // distance is how far the joint has come apart.
        Vec2 gap = hinge->GetWorldAnchor() - hinge->GetWorldConnectedAnchor();
        EXPECT_LT(gap.Length(), 0.01f) << hinge->GetGameObject().Name();
    }
    Vec3 torso = player.CameraTarget()->GetPosition();
    // The camera target is expected still at (0, 0.4) after the three seconds. Parts whose
    // colliders pushed each other would have moved it.
    EXPECT_LT(Vec2(torso.x, torso.y - 0.4f).Length(), 0.05f) << "no part pushes another away";
}

TEST_F(ContentTest, TheSandboxHasAnArenaThePointerCatcherACameraAndTwoHazards) {
    ASSERT_TRUE(rt->LoadSceneNow("Sandbox"));
    Steps(2);
    auto* arena = rt->FindObjectOfType<ArenaCreator>();
    ASSERT_NE(arena, nullptr);
    ASSERT_NE(arena->edgeCollider.Get(), nullptr);
    EXPECT_EQ(arena->edgeCollider->GetPointCount(), arena->resolution + 3);

    Camera* camera = Camera::Main(*rt);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetTransform().GetPosition().z, -10);

    int pointerLayer = LayerOf("Pointer");
    bool catcher = false;
    // The camera sits at z = -10, so a positive z lies beyond the play plane at z = 0.
    for (Collider2D* c : rt->FindObjectsOfType<Collider2D>())
        if (c->GetGameObject().GetLayer() == pointerLayer && c->GetTransform().GetPosition().z > 0) catcher = true;
    EXPECT_TRUE(catcher) << "a Pointer collider behind the play plane";
    // The catcher is hit across the arena: the pointer has a position wherever it goes.
    RaycastHit2D hit = world->GetRayIntersection(camera->ScreenPointToRay({10, 10, 0}), 1e9f, {1u << pointerLayer});
    // The ray starts at pixel (10, 10), close to a corner of the screen, and its mask has only the
    // bit of the Pointer layer set, so no other collider can supply the hit.
    EXPECT_TRUE(hit);

    auto hazards = rt->FindObjectsOfType<LimbDetacher>();
    ASSERT_EQ(hazards.size(), 2u);
    int turning = 0;
    for (LimbDetacher* h : hazards) {
        EXPECT_NE(h->GetComponent<Collider2D>(), nullptr);
        // The comparison adds 0 or 1, so the sum counts the turning hazards: one turns and the
        // other does not.
        turning += h->GetComponent<AnimRotateZ>() != nullptr;
    }
    EXPECT_EQ(turning, 1);
    // The determinism test finds its spawn position by this name.
    EXPECT_NE(rt->FindGameObject("SpawnPoint"), nullptr);
}
