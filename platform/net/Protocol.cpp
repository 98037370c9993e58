#include "platform/net/Protocol.h"

namespace Engine {

const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::ClientDisconnect: return "ClientDisconnect";
        case DisconnectCause::ServerShutdown: return "ServerShutdown";
        case DisconnectCause::VersionMismatch: return "VersionMismatch";
        case DisconnectCause::Flooding: return "Flooding";
        case DisconnectCause::ServerFull: return "ServerFull";
        case DisconnectCause::ConnectFailed: return "ConnectFailed";
        case DisconnectCause::Timeout: return "Timeout";
        case DisconnectCause::HandshakeTimeout: return "HandshakeTimeout";
    }
    return "Unknown";
}

}  // namespace Engine
