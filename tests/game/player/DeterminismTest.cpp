#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/player/GameSetupSettings.h"
#include "tests/game/player/FigureKit.h"
#include "tests/support/Found.h"

using namespace FigureKit;

namespace {

constexpr int FIXED_STEPS = 600;
// Body positions and rotations of the Sandbox run below with seed 7, as this build of Box2D
// computes them. A change to the Player template, the Sandbox scene or the physics bridge
// changes it on purpose: run the test and take the new value from its message.
constexpr uint64_t GOLDEN_HASH = 11835963458286514157ull;

// Presses on the figure, drags it toward the spikes and back, on a fixed schedule of frames.
class ScriptedPointer final : public PointerDriver {
public:
    void Drive(Runtime& rt, Input& input) override {
        Camera& camera = Testing::Found(Camera::Main(rt), "the main camera");
        int frame = rt.Time().frameCount % 150;
        auto screen = [&](Vec2 w) { return camera.WorldToScreenPoint({w.x, w.y, 0}).XY(); };
        if (frame == 10) input.InjectPress(screen({0, 0.4f}));
        if (frame > 10 && frame < 80) input.InjectPosition(screen({5.5f, 0}));
        if (frame == 80) input.InjectRelease();
        if (frame == 90) input.InjectPress(screen({2, 0.4f}));
        if (frame > 90 && frame < 140) input.InjectPosition(screen({-2, 0}));
        if (frame == 140) input.InjectRelease();
    }
};

uint64_t Fnv(uint64_t hash, const void* data, size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The Sandbox with the local figure, offline, driven by the script for 600 fixed steps.
uint64_t RunSandbox(uint64_t seed, int* detachedLimbs = nullptr) {
    Testing::TestRuntime rt("determinism");
    Runtime::Scope scope(*rt);
    Configure(*rt);
    rt->Rand().Seed(seed);
    RoomClient& client = rt->Static<RoomClient>();
    client.SetOfflineMode(true);
    EXPECT_TRUE(rt->LoadSceneNow("Sandbox"));
    rt.Step(1, STEP);
    client.CreateRoom("", RoomOptions{1, true, true});
    rt.Step(1, STEP);
    EXPECT_TRUE(client.InRoom());
    Vec3 spawn = Testing::ObjectNamed(*rt, "SpawnPoint").GetTransform().GetPosition();
    GameObject& figure = Testing::Found(client.Instantiate("Player", spawn, Quat::Identity()), "a networked Player");
    Player& player = Testing::ComponentOf<Player>(figure);
    player.Init(Testing::Found(rt->Static<Assets>().LoadSettings<GameSetupSettings>("GameSetupSettings"), "GameSetupSettings"));
    player.SetControlling(true);
    rt->Static<Input>().SetDriver(std::make_unique<ScriptedPointer>());

    PhysicsWorld2D& world = rt->Static<PhysicsWorld2D>();
    for (int i = 0; i < FIXED_STEPS; ++i) rt.Step(1, rt->Time().fixedDeltaTime);
    EXPECT_GT(world.BodyCount(), 16);

    uint64_t hash = 1469598103934665603ull;
    for (Rigidbody2D* body : rt->FindObjectsOfType<Rigidbody2D>(true)) {
        Vec2 p = body->GetPosition();
        float r = body->GetRotation();
        hash = Fnv(hash, &p.x, sizeof p.x);
        hash = Fnv(hash, &p.y, sizeof p.y);
        hash = Fnv(hash, &r, sizeof r);
    }
    if (detachedLimbs) {
        *detachedLimbs = 0;
        for (Limb* limb : rt->FindObjectsOfType<Limb>(true)) *detachedLimbs += limb->IsDetached();
    }
    return hash;
}

}  // namespace

TEST(DeterminismTest, SameSceneInputsAndSeedGiveIdenticalBodiesAfter600Steps) {
    int detached = 0;
    uint64_t first = RunSandbox(7, &detached);
    uint64_t second = RunSandbox(7);
    EXPECT_EQ(first, second);
    EXPECT_GT(detached, 0) << "the run knocks limbs off, so the seeded forces matter";
    EXPECT_NE(RunSandbox(8), first) << "another seed draws other knock forces";
    EXPECT_EQ(first, GOLDEN_HASH) << "golden hash of this build: " << first;
}
