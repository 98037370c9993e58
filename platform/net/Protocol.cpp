#include "platform/net/Protocol.h"

#include <algorithm>

namespace Engine {

MessageLimits MessageLimits::Clamped() const {
    MessageLimits out;
    // Each limit is pulled to the nearer bound on its own: 100 bytes becomes 1024, 100000 becomes
    // 65536.
    out.reliableBytes = std::clamp(reliableBytes, MIN_MESSAGE_LIMIT_BYTES, MAX_MESSAGE_LIMIT_BYTES);
    out.unreliableBytes = std::clamp(unreliableBytes, MIN_MESSAGE_LIMIT_BYTES, MAX_MESSAGE_LIMIT_BYTES);
    return out;
}

bool IsUtf8(std::string_view text) {
    static constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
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
