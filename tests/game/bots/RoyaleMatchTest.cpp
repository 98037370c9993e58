// Five royale drivers in one room of the in-process room server, in the shipped battle royale
// scene, in simulated time: they play the royale to its end, one figure left standing, within
// a bounded time of play for every seed of the table.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "game/match/RoyalManager.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Scripts::Managers::RoyalManager;

namespace {

constexpr int SEATS = 5;
// The longest royale of play allowed, seconds of the game clock from the hand-over of control.
// Measured over twenty seeds the royales took 78 to 224 s (median about 130 s); the bound
// leaves a wide margin over the longest, so the test is not flaky, and it still fails drivers
// that only keep clear of the hazards: those play on for ever.
constexpr float MATCH_BOUND = 400;

class RoyaleMatch : public NetTest::ClientLockstep, public ::testing::WithParamInterface<unsigned> {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return Game::BuildGameRegistry(); }
    void Prepare(RoomClient& client) override { NetworkManager::DeclareRemoteCalls(client); }

    NetTest::Participant& P(int i) { return *participants[size_t(i)]; }

    // Every participant's figures there and its own one in control.
    bool AllInControl() {
        for (auto& p : participants) {
            int figures = 0;
            bool own = false;
            for (Player* figure : p->Rt().FindObjectsOfType<Player>()) {
                ++figures;
                if (figure->IsMine()) own = figure->Controller() && figure->Controller()->IsEnabled();
            }
            if (figures != SEATS || !own) return false;
        }
        return true;
    }

    // The host's royale has ended (its manager ran and stopped).
    bool Ended() {
        Runtime::Scope scope(P(0).Rt());
        RoyalManager* royale = RoyalManager::Instance();
        return royale && !royale->IsRunning();
    }

    // The limbs left on every figure, as the host sees them.
    std::string Limbs() {
        std::string limbs;
        for (Player* figure : P(0).Rt().FindObjectsOfType<Player>()) limbs += " " + std::to_string(LimbsOf(figure));
        return limbs;
    }

    // The figures alive on the host.
    int Alive() {
        int alive = 0;
        for (Player* figure : P(0).Rt().FindObjectsOfType<Player>()) alive += !figure->IsDead();
        return alive;
    }
};

TEST_P(RoyaleMatch, FiveDriversPlayTheRoyaleToOneSurvivorInBoundedTime) {
    unsigned seed = GetParam();
    for (int i = 0; i < SEATS; ++i) {
        NetTest::Participant& p = Add(std::string(1, char('a' + i)));
        p.Rt().Rand().Seed(seed * 16 + unsigned(i));
    }
    for (auto& p : participants) ASSERT_NO_FATAL_FAILURE(Matchmake(*p, SEATS));
    for (auto& p : participants) {
        Runtime::Scope scope(p->Rt());
        p->Rt().Static<Input>().SetDriver(Game::Bots::MakeDriver("royale"));
    }
    {
        Runtime::Scope scope(P(0).Rt());
        P(0).Client().LoadLevel("BattleRoyale");
    }
    ASSERT_TRUE(FramesUntil([&] { return AllInControl(); }, 60 * 30)) << "five figures in control within 30 s";
    float start = P(0).Rt().Time().time;
    bool ended = FramesUntil([&] { return Ended(); }, int(MATCH_BOUND * 60));
    float played = P(0).Rt().Time().time - start;
    std::cout << "seed " << seed << ": " << (ended ? "ended" : "still running") << " after " << played
              << " s of play, limbs left:" << Limbs() << "\n";
    ASSERT_TRUE(ended) << "the royale ended within " << MATCH_BOUND << " s; " << Alive() << " figures alive, limbs left:" << Limbs();
    EXPECT_LE(Alive(), 1) << "one survivor at most";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoyaleMatch, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
