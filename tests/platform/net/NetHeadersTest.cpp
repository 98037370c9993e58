// The game reaches the room service through these headers alone (the last one embeds a
// server): the protocol's generated messages and the JSON library stay inside platform/net.

#include "platform/net/NetTypes.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServerHost.h"

#include <gtest/gtest.h>

namespace {

#ifdef GOOGLE_PROTOBUF_VERSION
constexpr bool PROTOCOL_SEEN = true;
#else
constexpr bool PROTOCOL_SEEN = false;
#endif

#if defined(INCLUDE_NLOHMANN_JSON_HPP_) || defined(INCLUDE_NLOHMANN_JSON_FWD_HPP_)
constexpr bool JSON_SEEN = true;
#else
constexpr bool JSON_SEEN = false;
#endif

TEST(NetHeaders, TheGameSeesNeitherTheProtocolsMessagesNorJson) {
    EXPECT_FALSE(PROTOCOL_SEEN) << "a room-service header includes the generated protocol";
    EXPECT_FALSE(JSON_SEEN) << "a room-service header includes the JSON library";
}

}  // namespace
