// The red hazards of the shipped scenes: drawn as stars whose points reach past the collider
// and whose notches lie inside it, with the colliders they always had.

#include <gtest/gtest.h>

#include <string>

#include "game/GameTypes.h"
#include "platform/assets/Assets.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

TEST(HazardLooks, SpikesAreStarsAroundTheirUnchangedColliders) {
    struct Case {
        const char* scene;
        const char* object;
        float colliderRadius;
    };
    const Case cases[] = {
        {"BattleRoyale", "Spikes1", 0.7f}, {"BattleRoyale", "Spikes5", 0.7f}, {"Fighting", "SpikesTop", 0.6f},
        {"Fighting", "SpikesBottom", 0.6f}, {"Practice", "Spikes", 0.7f},   {"Sandbox", "Spikes", 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.object);
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        rt.Log().SetConsole(false);
        rt.Log().SetCapture(true);
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
        ASSERT_TRUE(Testing::EnterOfflineRoom(rt));
        ASSERT_TRUE(rt->LoadSceneNow(c.scene));
        GameObject& spikes = Testing::ObjectNamed(*rt, c.object);
        auto& collider = Testing::ComponentOf<CircleCollider2D>(spikes);
        EXPECT_FLOAT_EQ(collider.GetRadius(), c.colliderRadius);
        EXPECT_FALSE(collider.IsTrigger());
        auto& sprite = Testing::ComponentOf<SpriteRenderer>(spikes);
        EXPECT_EQ(sprite.shape, SpriteShape::Star);
        EXPECT_GE(sprite.spikes, 6);
        float outer = sprite.size.x * 0.5f;
        EXPECT_FLOAT_EQ(sprite.size.x, sprite.size.y);
        EXPECT_GT(outer, c.colliderRadius) << "the points reach past the collider";
        EXPECT_LT(outer * sprite.innerRadius, c.colliderRadius) << "the notches lie inside it";
    }
}
