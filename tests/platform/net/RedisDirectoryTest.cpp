// The room directory's scripts against a redis-server of the test's own, with two directory
// clients in this process standing for two nodes: a seek reads a bounded number of rooms however
// many are listed, a ticket shown at the wrong node stays good for its own, a placed room opens
// for its creator's ticket only, a seat given back is free again, and a full queue of requests
// is refused at once.

#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/net/RedisDirectory.h"
#include "platform/runtime/Log.h"
#include "tests/platform/net/RedisProcess.h"

namespace Engine {
namespace {

using namespace std::chrono_literals;

bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        usleep(1000);
    }
    return done();
}

// How many times redis ran a command (scripts' calls included) since the last reset.
class CommandCounter {
public:
    explicit CommandCounter(uint16_t port) : m_context(redisConnect("127.0.0.1", port)) {}
    ~CommandCounter() {
        if (m_context) redisFree(m_context);
    }
    void Reset() { Free(redisCommand(m_context, "CONFIG RESETSTAT")); }
    long Calls(const std::string& command) {
        auto* reply = static_cast<redisReply*>(redisCommand(m_context, "INFO commandstats"));
        bool isText = reply && reply->type == REDIS_REPLY_STRING;
        std::string text = isText ? std::string(reply->str, reply->len) : "";
        Free(reply);
        std::string key = "cmdstat_" + command + ":calls=";
        size_t at = text.find(key);
        return at == std::string::npos ? 0 : std::stol(text.substr(at + key.size()));
    }

private:
    static void Free(void* reply) {
        if (reply) freeReplyObject(reply);
    }
    redisContext* m_context;
};

class RedisDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (NetTest::RedisProcess::Executable().empty()) GTEST_SKIP() << "redis-server is not installed (apt-get install redis-server)";
        ASSERT_TRUE(redis.Start()) << redis.Log();
        log.SetConsole(false);
        log.SetCapture(true);
    }
    std::unique_ptr<RedisDirectory> Node(const std::string& address, bool start = true, int maxQueued = 256) {
        RedisDirectoryOptions options;
        options.port = redis.Port();
        options.publicAddress = address;
        options.maxQueued = maxQueued;
        options.heartbeatTtl = 30;  // no node of the test's expires while it runs
        auto node = std::make_unique<RedisDirectory>(log, options);
        if (start) {
            node->Start();
            EXPECT_TRUE(Until([&] { return node->Available(); })) << "the directory was never reached";
        }
        return node;
    }
    static SeatAnswer Seat(RedisDirectory& node, SeatRequest request) {
        uint64_t id = node.RequestSeat(request);
        SeatAnswer answer;
        EXPECT_TRUE(Until([&] { return node.PollSeat(answer); }));
        EXPECT_EQ(answer.request, id);
        return answer;
    }
    static ClaimAnswer Claim(RedisDirectory& node, const std::string& room, const std::string& ticket) {
        uint64_t id = node.Claim(room, ticket);
        ClaimAnswer answer;
        EXPECT_TRUE(Until([&] { return node.PollClaim(answer); }));
        EXPECT_EQ(answer.request, id);
        return answer;
    }
    static SeatRequest Random(uint32_t capacity) {
        SeatRequest r;
        r.kind = SeatRequest::Kind::Random;
        r.capacity = capacity;
        return r;
    }
    static SeatRequest Named(std::string name) {
        SeatRequest r;
        r.kind = SeatRequest::Kind::Named;
        r.name = std::move(name);
        return r;
    }
    // Publishes and waits until a seek of this node can see it (its jobs run in order).
    static void Publish(RedisDirectory& node, DirectoryRoom room) {
        node.PublishRoom(room);
        SeatAnswer answer = Seat(node, Named("(sync)"));
        EXPECT_EQ(answer.kind, SeatAnswer::Kind::None);
    }

    Logger log;
    NetTest::RedisProcess redis;
};

// A seek used to read every room listed; now it reads the index of its capacity and at most a
// few rooms there, and still finds the one free seat among thousands of rooms.
TEST_F(RedisDirectoryTest, ASeekReadsABoundedNumberOfRoomsHoweverManyAreListed) {
    auto a = Node("127.0.0.1:7001");
    constexpr int ROOMS = 2000;
    for (int i = 0; i < ROOMS; ++i) {
        // Full rooms of two, closed and hidden ones with seats, and rooms of five with seats.
        DirectoryRoom room{"r" + std::to_string(i), i % 4 == 3 ? 5u : 2u, i % 4 == 3 ? 1 : 2, true, true, {}};
        if (i % 4 == 1) room = DirectoryRoom{room.name, 2, 1, false, true, {}};
        if (i % 4 == 2) room = DirectoryRoom{room.name, 2, 1, true, false, {}};
        a->PublishRoom(room);
    }
    Publish(*a, DirectoryRoom{"the-free-one", 2, 1, true, true, {}});

    CommandCounter counter(redis.Port());
    counter.Reset();
    SeatAnswer found = Seat(*a, Random(2));
    EXPECT_EQ(found.kind, SeatAnswer::Kind::Local);
    EXPECT_EQ(found.room, "the-free-one");
    EXPECT_GE(counter.Calls("hgetall"), 1) << "the room taken is read, at least";
    EXPECT_LE(counter.Calls("hgetall"), 4) << "rooms read by one seek";

    counter.Reset();
    EXPECT_EQ(Seat(*a, Random(3)).kind, SeatAnswer::Kind::None);
    EXPECT_EQ(counter.Calls("hgetall"), 0) << "no room of three is listed, so none is read";

    // Full now (its one free seat is held): the next seek of two finds none, reading little.
    counter.Reset();
    EXPECT_EQ(Seat(*a, Random(2)).kind, SeatAnswer::Kind::None);
    EXPECT_LE(counter.Calls("hgetall"), 4);
    // The rooms of five are there to be found.
    SeatAnswer five = Seat(*a, Random(5));
    ASSERT_EQ(five.kind, SeatAnswer::Kind::Local);
    EXPECT_EQ(std::stoi(five.room.substr(1)) % 4, 3) << five.room;
}

// A seat held for a player on the way comes back into seeks once its hold runs out, and at
// once when its player asks for another seat instead.
TEST_F(RedisDirectoryTest, ASeatHeldAndGivenBackOrExpiredIsFoundAgain) {
    auto a = Node("127.0.0.1:7001"), b = Node("127.0.0.1:7002");
    Publish(*b, DirectoryRoom{"duo", 2, 1, true, true, {}});
    SeatAnswer held = Seat(*a, Random(2));
    ASSERT_EQ(held.kind, SeatAnswer::Kind::Ticket);
    EXPECT_EQ(Seat(*a, Random(2)).kind, SeatAnswer::Kind::None) << "its one free seat is held";
    a->ReleaseSeat(held.room, held.ticket);
    SeatAnswer again = Seat(*a, Random(2));
    EXPECT_EQ(again.kind, SeatAnswer::Kind::Ticket) << "given back, the seat is free again";
    EXPECT_EQ(again.room, "duo");
    EXPECT_FALSE(Claim(*b, "duo", held.ticket).ok) << "a ticket given back is no good any more";
    // The second hold runs out (5 s): the room is back in the index.
    EXPECT_TRUE(Until([&] { return Seat(*a, Random(2)).kind == SeatAnswer::Kind::Ticket; }, 20s));
}

TEST_F(RedisDirectoryTest, ATicketShownAtTheWrongNodeIsRefusedThereAndStaysGoodForItsOwn) {
    auto a = Node("127.0.0.1:7001"), b = Node("127.0.0.1:7002");
    Publish(*b, DirectoryRoom{"trio", 3, 1, true, true, {}});
    SeatAnswer ticket = Seat(*a, Named("trio"));
    ASSERT_EQ(ticket.kind, SeatAnswer::Kind::Ticket);
    EXPECT_EQ(ticket.address, "127.0.0.1:7002");

    ClaimAnswer wrong = Claim(*a, "trio", ticket.ticket);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "the seat ticket is unknown, used or expired (elsewhere)");
    ClaimAnswer right = Claim(*b, "trio", ticket.ticket);
    EXPECT_TRUE(right.ok) << right.message;
    EXPECT_FALSE(Claim(*b, "trio", ticket.ticket).ok) << "and is used up once claimed";
}

// A room placed on a node for a creator on another waits for that creator: no join by name, and
// a seek's ticket does not open it; the creator's ticket does.
TEST_F(RedisDirectoryTest, APlacedRoomOpensForItsCreatorsTicketOnly) {
    auto a = Node("127.0.0.1:7001"), b = Node("127.0.0.1:7002");
    a->SetLoad(10);  // the other node is the less loaded
    ASSERT_TRUE(Until([&] {
        SeatRequest create;
        create.kind = SeatRequest::Kind::Create;
        create.capacity = 3;
        create.name = "probe-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        SeatAnswer answer = Seat(*a, create);
        return answer.kind == SeatAnswer::Kind::Ticket;
    })) << "the busier node never placed a room on the other";

    SeatRequest create;
    create.kind = SeatRequest::Kind::Create;
    create.capacity = 4;
    create.name = "placed";
    SeatAnswer creator = Seat(*a, create);
    ASSERT_EQ(creator.kind, SeatAnswer::Kind::Ticket);
    ASSERT_TRUE(creator.created);

    for (RedisDirectory* node : {a.get(), b.get()}) {
        SeatAnswer byName = Seat(*node, Named("placed"));
        EXPECT_EQ(byName.kind, SeatAnswer::Kind::None);
        EXPECT_EQ(byName.message, "room 'placed' is not open yet (its creator is on the way)");
    }
    SeatAnswer seekerThere = Seat(*b, Random(4));
    EXPECT_EQ(seekerThere.kind, SeatAnswer::Kind::Local);
    EXPECT_TRUE(seekerThere.waiting) << "its node keeps the seat until the creator opens the room";
    SeatAnswer seekerHere = Seat(*a, Random(4));
    ASSERT_EQ(seekerHere.kind, SeatAnswer::Kind::Ticket);
    EXPECT_EQ(seekerHere.room, "placed");

    ClaimAnswer other = Claim(*b, "placed", seekerHere.ticket);
    EXPECT_TRUE(other.ok);
    EXPECT_FALSE(other.opens);
    ClaimAnswer first = Claim(*b, "placed", creator.ticket);
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.opens);
}

TEST_F(RedisDirectoryTest, RequestsOverTheQueueAreAnsweredBusyAtOnce) {
    auto a = Node("127.0.0.1:7001", false, 4);  // not started: every request stays queued
    for (int i = 0; i < 6; ++i) a->RequestSeat(Random(2));
    a->Claim("room", "abc");
    SeatAnswer seat;
    int busy = 0;
    while (a->PollSeat(seat)) {
        EXPECT_EQ(seat.kind, SeatAnswer::Kind::Busy);
        EXPECT_EQ(seat.message, "the room directory has 4 requests of this node waiting; try again shortly");
        ++busy;
    }
    EXPECT_EQ(busy, 2);
    ClaimAnswer claim;
    ASSERT_TRUE(a->PollClaim(claim));
    EXPECT_FALSE(claim.ok);
    EXPECT_EQ(claim.message, "the room directory has 4 requests of this node waiting; try again shortly");

    a->Start();
    int answered = 0;
    EXPECT_TRUE(Until([&] {
        while (a->PollSeat(seat)) answered += seat.kind == SeatAnswer::Kind::None;
        return answered == 4;
    })) << "the queued ones are answered once the directory is reached";
    EXPECT_EQ(Seat(*a, Random(2)).kind, SeatAnswer::Kind::None) << "and the queue takes requests again";
}

}  // namespace
}  // namespace Engine
