#pragma once
// The game's remote calls: each name once, and who sends it to whom. Receivers drop a call whose
// server-stamped sender is not the one named here, and senders send each call to the target
// named here; the network manager gives this table to the room client.

#include "platform/net/NetTypes.h"

namespace RemoteCalls {

inline constexpr const char* GAME_END = "OnGameEndRPC";                      // match manager
inline constexpr const char* COLLISION_WITH_PLAYER = "OnCollisionWithPlayerRPC";  // ball
inline constexpr const char* DETACHED = "OnDetachedRPC";                      // limb
inline constexpr const char* SETUP = "SetupRPC";                              // player setup

inline constexpr Engine::RemoteCallRule TABLE[] = {
    {GAME_END, Engine::RpcSender::Host, Engine::RpcTarget::All},
    {COLLISION_WITH_PLAYER, Engine::RpcSender::Host, Engine::RpcTarget::All},
    {DETACHED, Engine::RpcSender::Host, Engine::RpcTarget::Others},
    {SETUP, Engine::RpcSender::Owner, Engine::RpcTarget::AllBuffered},
};

}  // namespace RemoteCalls
