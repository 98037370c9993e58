#pragma once
// The beacon a room server open to the local network sends about itself every second, and how
// it reads. One UDP datagram, broadcast to BEACON_PORT:
//
//   "KOLB" | format u8 | protocol version u32 | room server port u16 | players u8 | capacity u8
//          | name | host's nickname | mode | room      (each: length u8, then that many bytes)
//
// integers big-endian. A beacon is what anyone on the network may send: it is read as untrusted
// text (printable UTF-8, at most MAX_NAME_LENGTH bytes a field) and joining its game still goes
// through the room server's own checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

struct BeaconInfo {
    uint32_t protocolVersion = 0;  // the room protocol's (PROTOCOL_VERSION when encoded here)
    uint16_t port = 0;             // where the room server takes connections
    uint8_t players = 0;           // in the announced room (or on the server)
    uint8_t capacity = 0;          // 0: no fixed number
    std::string name;              // what the game is ("Mika's battle royale", "Room server on lan-box")
    std::string nickname;          // the host's; empty for a standalone server
    std::string mode;              // "pvp", "royale", ...; empty when no room is announced
    std::string room;              // the room to join on arrival; empty: only the server
};

class LanBeacon {
public:
    static constexpr uint16_t BEACON_PORT = 7351;
    static constexpr uint8_t FORMAT_VERSION = 1;
    static constexpr std::string_view MAGIC = "KOLB";
    static constexpr size_t MAX_BEACON_BYTES = 512;

    // Fields over MAX_NAME_LENGTH bytes are cut at a character boundary.
    static std::string Encode(const BeaconInfo& info);
    // None for anything that is not a whole beacon of this format and protocol; `why` says what.
    static std::optional<BeaconInfo> Decode(std::string_view bytes, std::string& why);
};

}  // namespace Engine
