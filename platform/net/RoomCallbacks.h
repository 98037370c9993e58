#pragma once
// Receivers of the room service's connection, matchmaking, room and event callbacks. A
// RoomCallbacksBehaviour receives them while it is enabled on an active object.

#include <string>

#include "platform/net/NetTypes.h"
#include "platform/runtime/Component.h"

namespace Engine {

class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnectedToMaster() {}  // connected, and again after every leave
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    virtual void OnJoinRandomFailed(short /*returnCode*/, const std::string& /*message*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(short /*returnCode*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(short /*returnCode*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
    virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/) {}
    virtual void OnMasterClientSwitched(const NetPlayer& /*newHost*/) {}
    virtual void OnEvent(const NetEvent& /*event*/) {}
};

class RoomCallbacksBehaviour : public Behaviour, public RoomCallbacks {
public:
    // Derived classes that override these call them.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Engine
