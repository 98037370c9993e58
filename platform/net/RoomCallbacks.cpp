#include "platform/net/RoomCallbacks.h"

#include "platform/net/RoomClient.h"

namespace Engine {

void RoomCallbacksBehaviour::OnEnable() { RoomClient::Of(GetRuntime()).AddCallbackTarget(*this, this); }

void RoomCallbacksBehaviour::OnDisable() { RoomClient::Of(GetRuntime()).RemoveCallbackTarget(*this); }

}  // namespace Engine
