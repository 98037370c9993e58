#include "game/player/PlayerIdentity.h"

#include <fmt/format.h>

#include "game/player/Player.h"
#include "game/player/VisualSettings.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Runtime.h"

int ActorOf(const Game::Scripts::Player& player) {
    const Engine::NetworkView* view = player.View();
    return view ? view->OwnerActorNr() : 0;
}

std::string ColorNameOfActor(int actor) {
    std::string name = VisualSettings::Instance().GetColorName(actor - 1);
    return name.empty() ? fmt::format("Player {}", actor) : name;
}

std::string PlayerNameOfActor(Engine::Runtime& runtime, int actor) {
    const Engine::RoomClient* client = runtime.FindStatic<Engine::RoomClient>();
    const Engine::NetRoomInfo* room = client ? client->CurrentRoom() : nullptr;
    if (room) {
        for (const Engine::NetPlayer& p : room->Players) {
            if (p.ActorNumber != actor) continue;
            if (!p.NickName.empty() && p.NickName != Engine::RoomClient::DEFAULT_NICKNAME) return p.NickName;
            break;
        }
    }
    return ColorNameOfActor(actor);
}

std::string PlayerName(const Game::Scripts::Player& player) {
    return PlayerNameOfActor(player.GetRuntime(), ActorOf(player));
}
