// Two games on two machines of one local network, as two network namespaces joined by a
// virtual Ethernet pair: the one open to the network announces its battle royale room, the
// other hears it, lists it and joins that room through its server. Needs root to make the
// namespaces (they are removed again); skipped, with the reason, where they cannot be made.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"

namespace LobbyTest {
namespace {

using ::Testing::ChildProcess;
using Event = nlohmann::json;

// Runs a command line of `ip`; whether it succeeded.
bool Ip(const std::string& arguments) {
    return std::system(fmt::format("ip {} >/dev/null 2>&1", arguments).c_str()) == 0;
}

// The namespaces and the pair between them, named after this process so parallel runs differ;
// gone again with this object (deleting a namespace deletes its end of the pair).
class TwoMachines {
public:
    TwoMachines() {
        int id = int(getpid() % 100000);
        a = fmt::format("kfa{}", id);
        b = fmt::format("kfb{}", id);
        subnet = fmt::format("10.{}.{}", 100 + id % 100, id / 100 % 250);
        if (geteuid() != 0) {
            why = "not root: network namespaces cannot be made";
            return;
        }
        std::string va = fmt::format("kva{}", id), vb = fmt::format("kvb{}", id);
        made = Ip("netns add " + a) && Ip("netns add " + b) &&
               Ip(fmt::format("link add {} type veth peer name {}", va, vb)) &&
               Ip(fmt::format("link set {} netns {}", va, a)) && Ip(fmt::format("link set {} netns {}", vb, b)) &&
               Ip(fmt::format("-n {} addr add {}.1/24 dev {}", a, subnet, va)) &&
               Ip(fmt::format("-n {} addr add {}.2/24 dev {}", b, subnet, vb)) &&
               Ip(fmt::format("-n {} link set {} up", a, va)) && Ip(fmt::format("-n {} link set {} up", b, vb)) &&
               Ip(fmt::format("-n {} link set lo up", a)) && Ip(fmt::format("-n {} link set lo up", b));
        if (!made) why = "ip netns / veth could not be set up here (no CAP_NET_ADMIN, or no veth support)";
    }
    ~TwoMachines() {
        Ip("netns del " + a);
        Ip("netns del " + b);
    }
    std::string a, b, subnet, why;
    bool made = false;
};

std::optional<Event> WaitForEvent(ChildProcess& game, const std::string& name) {
    auto line = game.WaitForLine([&](const std::string& l) {
        auto e = Event::parse(l, nullptr, false);
        return !e.is_discarded() && e.is_object() && e.value("event", "") == name;
    });
    if (!line) return std::nullopt;
    return Event::parse(*line);
}

TEST(LanDiscovery, AGameInOneNamespaceHearsAndJoinsTheOthersAnnouncedRoom) {
    TwoMachines machines;
    if (!machines.made) GTEST_SKIP() << machines.why;
    ChildProcess host, guest;
    ASSERT_TRUE(host.Spawn("/usr/sbin/ip",
                           {"netns", "exec", machines.a, KNOCKOFF_EXECUTABLE, "--headless", "--listen", "0.0.0.0",
                            "--mode", "royale", "--nickname", "Mika", "--events", "-", "--seconds", "60", "--data-dir",
                            host.Directory() + "/data"}))
        << host.Error();
    auto created = WaitForEvent(host, "room_joined");
    ASSERT_TRUE(created) << host.Transcript();
    std::string room = created->value("room", "");
    ASSERT_FALSE(room.empty());

    ASSERT_TRUE(guest.Spawn("/usr/sbin/ip", {"netns", "exec", machines.b, KNOCKOFF_EXECUTABLE, "--headless",
                                             "--join-lan", "--nickname", "Jo", "--events", "-", "--seconds", "60",
                                             "--data-dir", guest.Directory() + "/data"}))
        << guest.Error();
    auto heard = WaitForEvent(guest, "lan_game_heard");
    ASSERT_TRUE(heard) << guest.Transcript();
    EXPECT_EQ(heard->value("name", ""), "Mika's battle royale");
    EXPECT_EQ(heard->value("address", ""), machines.subnet + ".1");
    EXPECT_EQ(heard->value("room", ""), room);
    EXPECT_EQ(heard->value("players", 0), 1);
    EXPECT_EQ(heard->value("capacity", 0), 5);
    auto joined = WaitForEvent(guest, "room_joined");
    ASSERT_TRUE(joined) << guest.Transcript();
    EXPECT_EQ(joined->value("room", ""), room);
    EXPECT_EQ(joined->value("players", 0), 2);
    ASSERT_TRUE(WaitForEvent(host, "player_entered")) << host.Transcript();
    guest.Stop(SIGTERM);
    host.Stop(SIGTERM);
}

}  // namespace
}  // namespace LobbyTest
