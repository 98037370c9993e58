// The fighting driver against a figure that never moves, in the shipped fighting scene: it
// closes in and lands punches (its fists hit the other figure while that one can be pushed).

#include <gtest/gtest.h>

#include "game/player/Puncher.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Scripts::AdditionalPlayerSetup::Puncher;

namespace {

// Sits beside a fist's Puncher and counts its punches: contacts with another figure that is
// not invulnerable (what makes the Puncher push it). The contacts of one swing with the
// other figure's several parts count once: a punch is a contact after a pause of its own.
class PunchCounter : public Behaviour {
public:
    static constexpr float SAME_SWING = 0.3f;  // seconds
    int landed = 0;
    float last = -1;
    void OnCollisionEnter2D(const Collision2D& collision) override {
        Collider2D* other = collision.GetCollider();
        Player* target = other ? other->GetGameObject().GetComponentInParent<Player>() : nullptr;
        if (!target || target == GetComponentInParent<Player>() || target->IsInvulnerable()) return;
        float now = GetRuntime().Time().time;
        if (last < 0 || now - last > SAME_SWING) ++landed;
        last = now;
    }
};

class FightingDriver : public PairRun {};

constexpr int PUNCHES = 3;

TEST_F(FightingDriver, LandsPunchesOnAnIdleFigure) {
    ASSERT_NO_FATAL_FAILURE(Play("Fighting", "fighting"));
    Player* bot = FigureOf(0, 0);  // on the host, which decides the punches
    std::vector<PunchCounter*> counters;
    {
        Runtime::Scope scope(P(0).Rt());
        for (Puncher* fist : bot->GetGameObject().GetComponentsInChildren<Puncher>())
            counters.push_back(&fist->GetGameObject().AddComponent<PunchCounter>());
    }
    ASSERT_EQ(counters.size(), 2u) << "the fighting figure has two fists";
    auto landed = [&] { return counters[0]->landed + counters[1]->landed; };
    Player* idle = FigureOf(0, 1);
    EXPECT_TRUE(Until([&] { return landed() >= PUNCHES; }, 60))
        << "punches landed within a minute: " << landed() << "; the idle figure has " << LimbsOf(idle) << " limbs left";
}

}  // namespace
