#pragma once
// A full room of participants that meet through one in-process room server and go into one of
// the shipped match scenes together, with the game's components and remote calls.

#include <string>

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/PvpManager.h"
#include "tests/platform/net/ClientLockstep.h"

namespace GameTest {

class SceneRoom : public Engine::NetTest::ClientLockstep {
protected:
    std::shared_ptr<Engine::ComponentRegistry> Registry() override { return Game::BuildGameRegistry(); }
    void Prepare(Engine::RoomClient& client) override { NetworkManager::DeclareRemoteCalls(client); }

    // The participants added so far make a room of `capacity` and the host loads `scene` for
    // it; true once every participant has registered every figure (and, if `running`, once the
    // countdown has started every participant's match).
    bool EnterScene(const std::string& scene, int capacity, bool running) {
        for (auto& p : participants) Matchmake(*p, uint8_t(capacity));
        {
            Engine::Runtime::Scope scope(participants[0]->Rt());
            participants[0]->Client().LoadLevel(scene);
        }
        return FramesUntil(
            [&] {
                for (auto& p : participants) {
                    Engine::Runtime::Scope scope(p->Rt());
                    PvpManager* pvp = PvpManager::Instance();
                    if (!pvp || pvp->PlayerList().size() != size_t(capacity)) return false;
                    if (running && !pvp->IsRunning()) return false;
                }
                return true;
            },
            1200);
    }
};

}  // namespace GameTest
