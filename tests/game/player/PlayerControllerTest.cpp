/*
 * Drives a figure's drag control with injected pointer input and checks what comes of it: which
 * part is held, where the spring, its far end and the line sit, what linear drag the bodies have,
 * and what ends a grab. The fixture builds a camera and one standard figure and switches control
 * on. A test then usually injects a press, move or release given in world coordinates and steps
 * the scene, because the controller only acts on the input once a frame runs. Results are read
 * back from the controller, the spring on the held part, the line and the rigidbodies.
 */
#include <gtest/gtest.h>

#include "game/core/GameEvents.h"
#include "platform/physics/SpringJoint2D.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;

namespace {

struct PlayerControllerTest : OfflineScene {
    Camera* camera = nullptr;
    std::unique_ptr<FigureBuilder> figure;
    Player* player = nullptr;
    PlayerController* controller = nullptr;

    void SetUp() override {
        camera = &MainCamera(10);
        PointerCatcher();
        figure = std::make_unique<FigureBuilder>(*rt, "Alice");
        player = &BuildStandardFigure(*figure);
        controller = &Testing::Found(player->Controller(), "the player's controller");
        // One frame runs before control is switched on, so the tests start with a figure that has
        // already been through a frame.
        Steps(1);
        player->SetControlling(true);
    }

    // Input is injected in screen coordinates, so world points go through the scene's camera
    // first. All points lie in the plane z = 0.
    Vec2 Screen(Vec2 world) const { return camera->WorldToScreenPoint({world.x, world.y, 0}).XY(); }
    void PressAt(Vec2 world) { rt->Static<Input>().InjectPress(Screen(world)); }
    void MoveTo(Vec2 world) { rt->Static<Input>().InjectPosition(Screen(world)); }
    void ReleasePointer() { rt->Static<Input>().InjectRelease(); }
    // The spring component sits on the held part itself, so the object that owns it is the part.
    // Null means that there is no spring.
    GameObject* Grabbed() const {
        auto* spring = controller->SpringJoint();
        return spring ? &spring->GetGameObject() : nullptr;
    }
    SpringJoint2D& Spring() const { return Testing::Found(controller->SpringJoint(), "the drag spring"); }
    // The connected anchor is compared with world positions throughout these tests; the other end,
    // GetAnchor, is local to the held part.
    Vec2 FarEnd() const { return Spring().GetConnectedAnchor(); }
    Vec2 OriginPosition() const { return Testing::Found(controller->Origin(), "the drag origin").GetPosition().XY(); }
};

void ExpectNear(Vec2 actual, Vec2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace

TEST_F(PlayerControllerTest, NothingIsGrabbedBeforeControlStarts) {
    // SetUp has already switched control on, so it has to be taken away again here.
    player->SetControlling(false);
    PressAt({0.1f, 0.2f});
    Steps(1);
    EXPECT_FALSE(controller->IsGrabbing());
    EXPECT_FALSE(controller->IsEnabled());
}

TEST_F(PlayerControllerTest, PointerOnAPartGrabsItAtTheTouchPointAndTheFarEndStartsThere) {
    PressAt({0.1f, 0.2f});
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    EXPECT_EQ(Grabbed(), &figure->PartOf("Torso"));
    ASSERT_NE(controller->Origin(), nullptr);
    EXPECT_EQ(controller->Origin()->GetGameObject().Name(), "Origin");
    EXPECT_EQ(controller->Origin()->GetParent(), &figure->PartOf("Torso").GetTransform());
    // The touch point is matched to 0.02, but the far end must agree with the marker itself to the
    // default 0.001, since it starts there.
    ExpectNear(OriginPosition(), {0.1f, 0.2f}, 0.02f);
    ExpectNear(FarEnd(), OriginPosition());
    auto* spring = &Spring();
    EXPECT_FALSE(spring->GetAutoConfigureDistance());
    EXPECT_FLOAT_EQ(spring->GetDistance(), 0);
    EXPECT_FLOAT_EQ(spring->GetFrequency(), 5);
    ExpectNear(spring->GetAnchor(), {0.1f, 0.2f}, 0.02f);  // local to the torso, which sits at the origin
    EXPECT_TRUE(figure->line->IsEnabled());
    ExpectNear(figure->line->GetPosition(0).XY(), OriginPosition());
    ExpectNear(figure->line->GetPosition(1).XY(), FarEnd());
}

TEST_F(PlayerControllerTest, FarEndStaysWithinMaxDistanceOnTheLineTowardThePointer) {
    PressAt({0, 0});
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    MoveTo({8, 0});
    Steps(1);
    Vec2 origin = OriginPosition();
    Vec2 toFarEnd = FarEnd() - origin;
    // The pointer is about 8 units from the origin, yet the far end stops at 5 along the same
    // direction. The pointer position itself is not shortened, as the last check shows with 8.
    EXPECT_NEAR(toFarEnd.Length(), 5, 1e-3f);
    Vec2 toPointer = (Vec2{8, 0} - origin).Normalized();
    ExpectNear(toFarEnd.Normalized(), toPointer);
    EXPECT_NEAR(controller->PointerPosition().x, 8, 0.01f);
}

TEST_F(PlayerControllerTest, TheSpringPullsTheGrabbedPartTowardThePointer) {
    PressAt({0, 0});
    // The move comes before any frame has run, so the first frame already sees the pointer at x =
    // 4.
    MoveTo({4, 0});
    Steps(1);
    float before = figure->PartOf("Torso").GetTransform().GetPosition().x;
    rt.StepSeconds(1.0f, STEP);
    float after = figure->PartOf("Torso").GetTransform().GetPosition().x;
    EXPECT_GT(after - before, 1.0f);
    // The pointer is at x = 4, so the torso may swing past it by less than half a unit.
    EXPECT_LT(after, 4.5f);
}

TEST_F(PlayerControllerTest, DragOfEveryBodySwitchesBetweenMovingAndStopped) {
    PressAt({0, 0});
    Steps(1);
    for (auto& [name, part] : figure->parts) EXPECT_FLOAT_EQ(Testing::ComponentOf<Rigidbody2D>(*part).GetLinearDrag(), 0.5f) << name;
    ReleasePointer();
    Steps(1);
    EXPECT_FALSE(controller->IsGrabbing());
    EXPECT_FALSE(figure->line->IsEnabled());
    for (auto& [name, part] : figure->parts) EXPECT_FLOAT_EQ(Testing::ComponentOf<Rigidbody2D>(*part).GetLinearDrag(), 4) << name;
    // The grab reads as ended after the first frame; the spring component and the marker object
    // are only required to be gone after one more.
    Steps(1);
    EXPECT_EQ(figure->PartOf("Torso").GetComponent<SpringJoint2D>(), nullptr) << "the spring is gone";
    EXPECT_EQ(rt->FindGameObject("Origin"), nullptr);
}

TEST_F(PlayerControllerTest, ReleasingWithNothingGrabbedOnlyReappliesTheStoppedDrag) {
    // 1 is neither the moving drag (0.5) nor the stopped drag (4), so a 4 afterwards can only come
    // from Release. No frame runs in between.
    for (auto& [name, part] : figure->parts) Testing::ComponentOf<Rigidbody2D>(*part).SetLinearDrag(1);
    controller->Release();
    EXPECT_FALSE(controller->IsGrabbing());
    EXPECT_EQ(controller->SpringJoint(), nullptr);
    for (auto& [name, part] : figure->parts) EXPECT_FLOAT_EQ(Testing::ComponentOf<Rigidbody2D>(*part).GetLinearDrag(), 4) << name;
}

TEST_F(PlayerControllerTest, APressOnSomethingElseGrabsTheNearestPartOfTheOwnFigure) {
    // A scene box on "Default" right of the figure, and another figure further right.
    GameObject& crate = rt->CreateGameObject("Crate");
    crate.GetTransform().SetPosition({1.6f, 0.25f});
    // The box covers x from 1.35 to 1.85, so the press at its centre lands on it and not on the
    // figure, whose arm ends at about 0.55.
    crate.AddComponent<BoxCollider2D>().SetSize({0.5f, 0.5f});
    FigureBuilder other(*rt, "Bob", {4, 0});
    BuildStandardFigure(other);
    Steps(1);

    PressAt({1.6f, 0.25f});
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    EXPECT_EQ(Grabbed(), &figure->PartOf("UpperArmRight")) << "the right upper arm is nearest to the press";
    ExpectNear(OriginPosition(), {0.55f, 0.25f}, 0.03f);  // the arm's closest point to the press

    ReleasePointer();
    Steps(1);
    PressAt({4, 0});  // on Bob's torso
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    // Only the root is compared: whichever part is nearest, it must belong to the player's own
    // figure although the press was on Bob.
    EXPECT_EQ(&Testing::Found(Grabbed(), "the grabbed part").GetTransform().GetRoot()->GetGameObject(), figure->root);
}

TEST_F(PlayerControllerTest, ALimbDetachingWhileHeldEndsTheGrabAndCannotBeChosenAgain) {
    PressAt({-0.45f, -0.65f});  // the left hand
    Steps(1);
    ASSERT_EQ(Grabbed(), &figure->PartOf("HandLeft"));
    // Taken before the detachment, because the check below is on the difference.
    size_t grabbable = controller->GrabbableCount();
    figure->LimbOf("HandLeft").Detach({{-1, 0}, 2});
    // No frame has run since Detach, so the detachment itself has to end the grab.
    EXPECT_FALSE(controller->IsGrabbing()) << "the grab ends at once";
    EXPECT_EQ(controller->SpringJoint(), nullptr);
    EXPECT_EQ(controller->GrabbableCount(), grabbable - 2) << "the hand and the lower arm it took along";
    EXPECT_FALSE(controller->CanGrab(figure->PartOf("HandLeft").GetComponent<Collider2D>()));

    // The pointer is still down from the first press, so it is released for a frame before the new
    // press. That one aims at the hand's current position, as the hand may have moved since it
    // came off.
    ReleasePointer();
    Steps(1);
    PressAt(figure->PartOf("HandLeft").GetTransform().GetPosition().XY());
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    EXPECT_NE(Grabbed(), &figure->PartOf("HandLeft"));
    EXPECT_NE(Grabbed(), &figure->PartOf("LowerArmLeft"));
}

TEST_F(PlayerControllerTest, GameEndWhileGrabbingDropsSpringMarkerLineAndControl) {
    PressAt({0, 0});
    Steps(1);
    ASSERT_TRUE(controller->IsGrabbing());
    QEventManager::EventManager::Instance().Raise(GameEnded(player));
    // These three checks run before the next step, so the event must be handled inside Raise. Only
    // the removal of the spring and marker gets a frame.
    EXPECT_FALSE(controller->IsGrabbing());
    EXPECT_FALSE(controller->IsEnabled());
    EXPECT_FALSE(figure->line->IsEnabled());
    Steps(1);
    EXPECT_EQ(figure->PartOf("Torso").GetComponent<SpringJoint2D>(), nullptr);
    EXPECT_EQ(rt->FindGameObject("Origin"), nullptr);

    PressAt({0, 0});  // control is gone: nothing grabs
    Steps(1);
    EXPECT_FALSE(controller->IsGrabbing());
}

TEST_F(PlayerControllerTest, PressAndReleaseInOneFrameGrabAndReleaseAtOnce) {
    PressAt({0, 0});
    // Both inputs are queued before the frame, so the controller meets them together and must not
    // be left holding the part.
    ReleasePointer();
    Steps(1);
    EXPECT_FALSE(controller->IsGrabbing());
    EXPECT_FALSE(figure->line->IsEnabled());
    Steps(1);
    EXPECT_EQ(figure->PartOf("Torso").GetComponent<SpringJoint2D>(), nullptr);
}
