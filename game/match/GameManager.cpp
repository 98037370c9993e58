#include "game/match/GameManager.h"

#include <fmt/format.h>

#include "game/core/GameEvents.h"
#include "game/player/Player.h"
#include "game/player/PlayerIdentity.h"
#include "modules/event_manager/EventManager.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/EventLog.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Player;

namespace GameManagerSupport {

namespace {
// The scene whose match end this participant has already announced on the console and in the
// event log.
struct EndLine {
    int sceneHandle = 0;
    // Tells "nothing written yet" apart from a written scene whose handle happens to be 0.
    bool written = false;
};

// True once per scene: the first end raised in it.
bool FirstEndInScene(Component& manager) {
    EndLine& line = manager.GetRuntime().Static<EndLine>();
    int scene = manager.GetGameObject().SceneHandle();
    if (line.written && line.sceneHandle == scene) return false;
    line = {scene, true};
    return true;
}

// One line that says who won, in the player's own words on the winner's game. A nickname comes
// with the colour, which the other lines about figures name ("Bot 2 (Pink) wins").
void LogWinner(Player* winner) {
    if (!winner) return;
    if (winner->IsMine()) {
        Engine::Debug::Log("You win");
        return;
    }
    std::string name = PlayerName(*winner), colour = ColorNameOfActor(ActorOf(*winner));
    Engine::Debug::Log(name == colour ? fmt::format("{} wins", name) : fmt::format("{} ({}) wins", name, colour));
}

void WriteEndLine(Component& manager, Player* winner) {
    EventLog* log = manager.GetRuntime().FindStatic<EventLog>();
    if (!log || !log->IsOpen()) return;
    nlohmann::ordered_json fields = {{"winner", winner ? winner->GetGameObject().Name() : std::string()},
                                     {"view", winner ? ViewIdOf(*winner) : 0},
                                     {"won", winner && winner->IsMine()}};
    if (winner) {
        nlohmann::ordered_json identity = winner->IdentityFields();
        fields["owner"] = identity["owner"];
        fields["nickname"] = identity["nickname"];
    }
    log->Emit("game_ended", fields);
}
}  // namespace

bool IsHost(const Component& manager) { return manager.GetRuntime().Static<RoomClient>().IsMasterClient(); }

// Without a view the end call is neither registered nor sent, but the host still ends the match
// locally.
NetworkView* FindManagerView(Component& manager) {
    NetworkView* view = manager.GetComponent<NetworkView>();
    if (!view) {
        Engine::Debug::LogError(
            "match manager: no network view on the manager's object; the match end cannot reach the others", &manager);
        return nullptr;
    }
    return view;
}

Player* FindWinner(const Component& manager, int viewId) {
    Runtime& rt = manager.GetRuntime();
    NetworkView* view = rt.Static<RoomClient>().FindView(viewId);
    Player* player = view ? view->GetGameObject().GetComponent<Player>() : nullptr;
    if (!player)
        Engine::Debug::LogWarning(fmt::format("{}: the match end names view {}, which is no player here; ignored", END_CALL, viewId),
                         &manager);
    return player;
}

int ViewIdOf(const Player& player) {
    NetworkView* view = player.View();
    return view ? view->ViewID() : 0;
}

void AnnounceEnd(Component& manager, Player* winner) {
    if (FirstEndInScene(manager)) {
        LogWinner(winner);
        WriteEndLine(manager, winner);
    }
    QEventManager::EventManager::Instance().Raise(GameEnded(winner));
}

// GameManager::Update repeats its check every frame but calls this once per manager, which keeps
// the log from filling.
void ReportNoWinner(const Component& manager) {
    Engine::Debug::LogError("match manager: the match is over but names no winner; it goes on", &manager);
}

}  // namespace GameManagerSupport
