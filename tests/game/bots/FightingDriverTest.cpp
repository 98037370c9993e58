// The fighting driver against a figure that never moves, in the shipped fighting scene: it
// closes in and lands punches (its fists hit the other figure while that one can be pushed),
// and wins the fight, also where the idle figure comes to lie between a spinner and the wall.

#include <gtest/gtest.h>

#include <iostream>

#include "game/bots/BotMoves.h"
#include "game/bots/FightingDriver.h"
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

// Nobody wins a fight by doing nothing: the punches knock the idle figure into the hazards
// until it falls, and the driver keeps its own figure out of them meanwhile. A fight is chaotic,
// so the driver is judged over several seeds.
TEST(FightingDriverMatch, BeatsAnIdleFigure) {
    constexpr unsigned SEEDS = 10;
    constexpr float PLAY_SECONDS = 150;
    int idleDied = 0, botDied = 0;
    for (unsigned seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        bool idleDead = false, botDead = false;
        PairMatch match;
        ASSERT_NO_FATAL_FAILURE(match.RunToDeath("Fighting", "fighting", seed, PLAY_SECONDS, idleDead, botDead));
        idleDied += idleDead;
        botDied += botDead;
    }
    std::cout << "the idle figure died in " << idleDied << " of " << SEEDS << " fights, the driver in " << botDied << "\n";
    EXPECT_EQ(idleDied, int(SEEDS)) << "the idle figure falls within " << PLAY_SECONDS << " s in every fight";
    EXPECT_EQ(botDied, 0) << "the driver outlives it";
}

}  // namespace

namespace {

// The shipped fighting scene as the driver sees it: the arena, and the spinner on the left with
// an idle figure lodged between it and the wall, where a spot straight away from the spinner
// lies in the wall.
struct LodgedPrey : Game::Bots::FightingDriver {
    LodgedPrey() : FightingDriver(Game::Bots::BotSkill{}) {}
    using FightingDriver::Decide;

    static constexpr int PREY = 2;
    Game::Bots::SeenScene Look(float time) const {
        Game::Bots::SeenScene seen;
        seen.time = time;
        seen.arena = Game::Bots::SeenArena{{0, 0}, {9, 5.5f}, 0};
        seen.hazards.push_back({{-7.2f, 0}, 0.8f});
        seen.own.emplace();
        seen.own->view = 1;
        seen.own->middle = {-2, -1};
        seen.own->limbs = 10;
        Game::Bots::SeenFigure prey;
        prey.view = PREY;
        prey.middle = prey_;
        prey.limbs = 10;
        seen.others.push_back(prey);
        return seen;
    }
    Engine::Vec2 prey_{-8.0f, -1.6f};
};

TEST(FightingDriverSpot, PunchesAStillPreyAgainstTheWallFromBesideItAndClearOfTheSpinner) {
    LodgedPrey driver;
    // The prey has lain there for a while: the driver closes in on a spot to punch it from.
    std::optional<Engine::Vec2> stand;
    for (float t = 0; t <= 5; t += 0.5f) {
        auto stroke = driver.Decide(driver.Look(t));
        ASSERT_TRUE(stroke);
        stand = stroke->goal;
    }
    Game::Bots::SeenScene seen = driver.Look(5);
    constexpr float IN_REACH = 2.4f;  // torso to torso, where the driver punches from at once
    EXPECT_LT(Engine::Vec2::Distance(*stand, driver.prey_), IN_REACH)
        << "the spot (" << stand->x << ", " << stand->y << ") is in reach of the prey";
    EXPECT_GE(Game::Bots::Moves::HazardGap(seen, *stand), 0.5f) << "the spot keeps the own limbs off the spinner";
    EXPECT_TRUE(Game::Bots::Moves::InsideArena(seen, *stand, 0)) << "the spot is inside the wall";
    // From there, the punch drives the prey toward the spinner (along the wall), not away.
    Engine::Vec2 push = (driver.prey_ - *stand).Normalized();
    Engine::Vec2 toSpinner = (seen.hazards[0].position - driver.prey_).Normalized();
    EXPECT_GT(Engine::Vec2::Dot(push, toSpinner), 0.0f);
}

}  // namespace
