#pragma once
// The setup step of every mode: the figure's owner sends "SetupRPC" to all, kept for later
// arrivals, and each participant then puts the match's physics material on every body and
// collider of the figure and gives the player its invulnerability time. Only the owner of the
// figure's view may send the call; anyone else's is dropped before it runs.

#include "game/core/RemoteCalls.h"
#include "game/player/IPlayerSetuper.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class NetworkView;
}

namespace Game::Scripts {
class Player;
}

namespace Game::Scripts::AdditionalPlayerSetup {

class PlayerGeneralSetuper : public Engine::Behaviour, public IPlayerSetuper {
public:
    static constexpr const char* SETUP_RPC = RemoteCalls::SETUP;

    // On the owner's copy: sends "SetupRPC" to all, buffered. Elsewhere nothing.
    void Setup() override;
    void SetupRPC();

    // Sets the editor references of a figure assembled in code (before its creation hooks).
    void Assemble(Engine::NetworkView* view, Player* player);

    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Ref<Engine::NetworkView> _view;
    Engine::Ref<Player> _player;
};

}  // namespace Game::Scripts::AdditionalPlayerSetup
