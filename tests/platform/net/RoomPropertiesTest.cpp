// A room's properties: given by its creator, told to everyone who joins it, and checked.

#include "LockstepNet.h"

namespace Engine::NetTest {
namespace {

using Body = pb::ServerMessage::BodyCase;

class RoomPropertiesTest : public LockstepNet {};

TEST_F(RoomPropertiesTest, EveryoneWhoJoinsLearnsTheCreatorsProperties) {
    TestClient& host = Connect("host");
    host->CreateRoom("K7PQ2MXD", 5, true, false, {{"mode", "royale"}});
    Step();
    ASSERT_EQ(host.room, "K7PQ2MXD");
    EXPECT_EQ(host.Latest(Body::kJoined).joined().room().properties().at("mode"), "royale");
    TestClient& guest = Connect("guest");
    guest->JoinRoom("K7PQ2MXD");
    Step();
    ASSERT_EQ(guest.room, "K7PQ2MXD");
    const auto& properties = guest.Latest(Body::kJoined).joined().room().properties();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties.at("mode"), "royale");
    // A later room of the same peer has only its own.
    guest->LeaveRoom();
    Step();
    guest->CreateRoom("plain", 2);
    Step();
    EXPECT_TRUE(guest.Latest(Body::kJoined).joined().room().properties().empty());
}

TEST_F(RoomPropertiesTest, TooManyLongOrUnprintablePropertiesRefuseTheRoom) {
    std::map<std::string, std::string> many;
    for (size_t i = 0; i <= MAX_ROOM_PROPERTIES; ++i) many["p" + std::to_string(i)] = "x";
    struct Case {
        const char* name;
        std::map<std::string, std::string> properties;
    } cases[] = {
        {"more than the most", many},
        {"an empty name", {{"", "royale"}}},
        {"a long text", {{"mode", std::string(MAX_NAME_LENGTH + 1, 'r')}}},
        {"a control character", {{"mode", "roy\x01ale"}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        TestClient& host = Connect("host");
        std::string name = "r" + std::to_string(round++);
        host->CreateRoom(name, 5, true, false, c.properties);
        Step();
        EXPECT_TRUE(host.room.empty()) << c.name;
        ASSERT_NE(host.Last(Body::kCreateRoomFailed), nullptr) << c.name << ": told, not left waiting";
        TestClient& seeker = Connect("seeker");
        seeker->JoinRoom(name);
        Step();
        EXPECT_TRUE(seeker.room.empty()) << c.name << ": no room was made";
    }
}

}  // namespace
}  // namespace Engine::NetTest
