/*
 * Splits a setup step into a networked trigger and a local effect. Awake registers SetupRPC under
 * SETUP_RPC, Setup on the owner's copy sends that name through the view, and SetupRPC then changes
 * the figure from the settings found in the receiver's own runtime. _view therefore has to be set
 * before Awake runs.
 */
#include "game/player/PlayerGeneralSetuper.h"

#include <fmt/format.h>

#include "game/player/GameSetupSettings.h"
#include "game/player/GameSetupSettingsSource.h"
#include "game/player/Player.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts::AdditionalPlayerSetup {

void PlayerGeneralSetuper::VisitFields(FieldVisitor& v) {
    v.Field("_view", _view);
    v.Field("_player", _player);
}

void PlayerGeneralSetuper::Assemble(NetworkView* view, Player* player) {
    _view.Reset(view);
    _player.Reset(player);
}

void PlayerGeneralSetuper::Awake() {
    NetworkView* view = _view.Get();
    if (!view) {
        Engine::Debug::LogError(fmt::format("PlayerGeneralSetuper on '{}': _view is not set", GetGameObject().Name()),
                                 this);
        // Without a view nothing is registered, and Setup later sends nothing either.
        return;
    }
    view->RegisterRpc(SETUP_RPC, this, &PlayerGeneralSetuper::SetupRPC);
}

void PlayerGeneralSetuper::Setup() {
    NetworkView* view = _view.Get();
    if (view && view->IsMine()) view->RPC(SETUP_RPC, RpcTarget::AllBuffered);
}

void PlayerGeneralSetuper::SetupRPC() {
    const GameSetupSettings* settings = GameSetupSettingsSource::Find(GetRuntime());
    // Without settings the figure keeps its current materials and Player::Init is not called from
    // here.
    if (!settings) return;
    GameObject& figure = GetGameObject();
    for (Rigidbody2D* body : figure.GetComponentsInChildren<Rigidbody2D>())
        body->SetSharedMaterial(settings->PlayersMaterial);
    for (Collider2D* collider : figure.GetComponentsInChildren<Collider2D>())
        collider->SetSharedMaterial(settings->PlayersMaterial);
    if (Player* player = _player.Get()) player->Init(*settings);
}

}  // namespace Game::Scripts::AdditionalPlayerSetup
