/*
 * Subscribes a behaviour to the RoomClient's callbacks on enable, with itself as owner, and
 * unsubscribes it on disable.
 */
#include "platform/net/RoomCallbacks.h"

#include "platform/net/RoomClient.h"

namespace Engine {

void RoomCallbacksBehaviour::OnEnable() { GetRuntime().Static<RoomClient>().AddCallbackTarget(*this, this); }

void RoomCallbacksBehaviour::OnDisable() { GetRuntime().Static<RoomClient>().RemoveCallbackTarget(*this); }

}  // namespace Engine
