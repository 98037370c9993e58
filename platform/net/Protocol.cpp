#include "platform/net/Protocol.h"

#include <algorithm>

namespace Engine {

MessageLimits MessageLimits::Clamped() const {
    MessageLimits out;
    out.reliableBytes = std::clamp(reliableBytes, MIN_MESSAGE_LIMIT_BYTES, MAX_MESSAGE_LIMIT_BYTES);
    out.unreliableBytes = std::clamp(unreliableBytes, MIN_MESSAGE_LIMIT_BYTES, MAX_MESSAGE_LIMIT_BYTES);
    return out;
}

bool ValidName(std::string_view text, size_t maxLength, bool allowEmpty) {
    if (text.empty()) return allowEmpty;
    if (text.size() > maxLength) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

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
        case DisconnectCause::MessageTooLarge: return "MessageTooLarge";
        case DisconnectCause::InvalidHello: return "InvalidHello";
        case DisconnectCause::TooManyConnections: return "TooManyConnections";
        case DisconnectCause::LobbyIdle: return "LobbyIdle";
        case DisconnectCause::ServerDraining: return "ServerDraining";
    }
    return "Unknown";
}

}  // namespace Engine
