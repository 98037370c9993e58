#include "game/match/PvpManager.h"

#include <cmath>

#include <fmt/format.h>

#include "game/core/GameEvents.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/GameSetupSettingsSource.h"
#include "game/player/IPlayerSetuper.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Player;
using Game::Scripts::AdditionalPlayerSetup::IPlayerSetuper;
using QEventManager::EventManager;

namespace {
// The shortest rotation that turns `from` onto `to` (both unit length); half a turn about the
// view axis when they point in opposite directions.
Quat FromToRotation(Vec3 from, Vec3 to) {
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // gives no number.
    float dot = std::clamp(Vec3::Dot(from, to), -1.0f, 1.0f);
    Vec3 axis = Vec3::Cross(from, to);
    // Parallel vectors have a cross product of about zero length, which cannot be normalized into
    // an axis, so both cases are answered here: no turn for the same direction, half a turn for
    // opposite ones.
    if (axis.Length() < 1e-6f) return dot > 0 ? Quat::Identity() : Quat::AngleAxis(180, Vec3::Forward());
    return Quat::AngleAxis(std::acos(dot) * RAD2DEG, axis.Normalized());
}
}  // namespace

void PvpManager::VisitFields(FieldVisitor& v) {
    v.Field("_playerTemplate", _playerTemplate);
    v.Field("_targetGroup", _targetGroup);
    v.Field("_settings", _settings);
    v.Field("_transformSpawns", _transformSpawns);
}

// The figures' setup steps find this match's settings through the offer, while this manager lives.
void PvpManager::Awake() {
    // The base call has to stay: it sets up the singleton and registers the end call on the
    // network view.
    GameManager<PvpManager>::Awake();
    GameSetupSettingsSource::Offer(*this, _settings);
}

// Listens only while enabled; a figure announced while this manager is disabled is not registered.
void PvpManager::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&PvpManager::OnPlayerSpawned>(this));
}

void PvpManager::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&PvpManager::OnPlayerSpawned>(this));
}

void PvpManager::Start() {
    if (!_playerTemplate.IsSet()) {
        Engine::Debug::LogError(MISSING_TEMPLATE_ERROR, this);
        return;
    }
    SpawnLocalPlayer();
}

void PvpManager::SpawnLocalPlayer() {
    RoomClient& client = GetRuntime().Static<RoomClient>();
    int actor = client.LocalActor();
    // Actor numbers start at 1 and list indices at 0: with four spawn points, actor 4 takes index
    // 3 and actor 5 gets no figure. The test for less than 1 is needed because 0 would pass the
    // size test and then index far outside the list.
    if (actor < 1 || size_t(actor) > _transformSpawns.size()) {
        Engine::Debug::LogError(fmt::format("PvpManager: actor number {} is out of range of the {} spawn points; "
                                             "no player for this participant",
                                             actor, _transformSpawns.size()),
                                 this);
        return;
    }
    Transform* spawn = _transformSpawns[size_t(actor - 1)].Get();
    if (!spawn) {
        Engine::Debug::LogError(fmt::format("PvpManager: spawn point {} is not set; no player for this participant",
                                             actor - 1),
                                 this);
        return;
    }
    GameObject* player = client.Instantiate(_playerTemplate.Name(), spawn->GetPosition(), Quat::Identity(), 0);
    if (!player) return;  // the room client logged why
    // Turns the figure's up onto the spawn point's up, so only the tilt of the spawn point is
    // taken over, not its turn about that axis.
    player->GetTransform().SetRotation(FromToRotation(Vec3::Up(), spawn->Up()));
}

void PvpManager::OnPlayerSpawned(const PlayerSpawned& e) {
    if (e.player) RegisterPlayer(*e.player);
}

float PvpManager::CameraViewRadius() const {
    // Without settings the radius is the default of a freshly built GameSetupSettings.
    return _settings ? _settings->CameraViewRadius : GameSetupSettings().CameraViewRadius;
}

void PvpManager::RegisterPlayer(Player& player) {
    if (player.IsMine()) {
        if (CameraTargetGroup* group = _targetGroup.Get()) group->AddMember(player.CameraTarget(), 1, CameraViewRadius());
        else Engine::Debug::LogWarning("PvpManager: no camera target group set; the camera does not follow the player", this);
    }
    // The setup steps run for remote copies too, and before the figure is listed, so readers of
    // PlayerList() meet it already set up.
    for (IPlayerSetuper* setuper : player.GetGameObject().GetComponents<IPlayerSetuper>()) setuper->Setup();
    _playerList.emplace_back(&player);
}

void PvpManager::KeepInView(const std::vector<Player*>& figures) {
    CameraTargetGroup* group = _targetGroup.Get();
    if (!group) return;  // warned at registration
    for (const Ref<Player>& player : _playerList)
        if (Player* p = player.Get()) group->RemoveMember(p->CameraTarget());
    for (Player* p : figures)
        if (p && p->CameraTarget()) group->AddMember(p->CameraTarget(), 1, CameraViewRadius());
}

void PvpManager::StartGame() {
    // Sets the running flag in the base; the override adds only the handover of control. Figures
    // that are gone by now are skipped.
    GameManager<PvpManager>::StartGame();
    for (const Ref<Player>& player : _playerList)
        if (Player* p = player.Get()) p->SetControlling(true);
}
