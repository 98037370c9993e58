#pragma once
// Puts a test runtime alone into an offline room, as the menu's offline play does: it is host
// and owner of everything it creates, and the game's remote calls are declared.

#include "game/lobby/NetworkManager.h"
#include "platform/net/RoomClient.h"
#include "tests/support/Harness.h"

namespace Testing {

// False when the runtime did not end up in the room.
inline bool EnterOfflineRoom(TestRuntime& rt) {
    Engine::RoomClient& client = rt->Static<Engine::RoomClient>();
    NetworkManager::DeclareRemoteCalls(client);
    client.SetOfflineMode(true);
    rt.Step();  // at the (offline) matchmaking server
    client.CreateRoom("", {});
    rt.Step();
    return client.InRoom();
}

}  // namespace Testing
