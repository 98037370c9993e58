#include <gtest/gtest.h>

#include "game/player/Rb2DSynchronizer.h"
#include "platform/net/StateStream.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;

namespace {

constexpr int REMOTE_ACTOR = 2;

// A synchronised body whose view belongs to another participant (or to this one).
struct Rb2DSynchronizerTest : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Rigidbody2D* body = nullptr;
    Rb2DSynchronizer* sync = nullptr;
    NetworkView* view = nullptr;

    Rb2DSynchronizerTest() {
        Configure(*rt);
        rt->Static<PhysicsWorld2D>().SetGravity({0, 0});
        rt->Time().fixedDeltaTime = STEP;
    }

    void Make(bool mine) {
        Runtime::CreationBatch batch(*rt);
        GameObject& g = rt->CreateGameObject("Part");
        view = &g.AddComponent<NetworkView>();
        // Not in a room, a view without an id counts as this participant's; one created by
        // actor 2 is someone else's.
        if (!mine) view->Assign(REMOTE_ACTOR * 1000 + 1, REMOTE_ACTOR, {});
        body = &g.AddComponent<Rigidbody2D>();
        body->SetGravityScale(0);
        g.AddComponent<CircleCollider2D>();
        sync = &g.AddComponent<Rb2DSynchronizer>();
        sync->_rigidbody = body;
    }
    void MakeAndSettle(bool mine) {
        Make(mine);
        Steps(1);
    }

    // A state record as the owner's stream step writes it.
    static std::string Record(Vec2 position, float rotation, Vec2 velocity, int values = 3) {
        StateWriter writer;
        writer.BeginView(1);
        NetStream out(writer);
        out.SendNext(position);
        if (values > 1) out.SendNext(rotation);
        if (values > 2) out.SendNext(velocity);
        writer.EndView();
        StateRecordsReader records(writer.Records());
        uint32_t id = 0;
        std::string_view payload;
        records.Next(id, payload);
        return std::string(payload);
    }
    void Receive(const std::string& payload, double sentAgo) {
        NetStream in(payload);
        NetMessageInfo info;
        info.Sender = REMOTE_ACTOR;
        info.ReceivedServerTime = rt->Static<RoomClient>().Time();
        info.SentServerTime = info.ReceivedServerTime - sentAgo;
        sync->OnSerializeNetworkView(in, info);
    }
    void Steps(int n) { rt.Step(n, STEP); }
};

}  // namespace

TEST_F(Rb2DSynchronizerTest, TheOwnerWritesPositionRotationAndVelocityInThatOrder) {
    Make(true);
    body->SetPosition({1.5f, -2});
    body->SetRotation(30);
    body->SetVelocity({0.5f, 0.25f});
    StateWriter writer;
    writer.BeginView(1);
    NetStream out(writer);
    sync->OnSerializeNetworkView(out, {});
    writer.EndView();
    StateRecordsReader records(writer.Records());
    uint32_t id = 0;
    std::string_view payload;
    ASSERT_TRUE(records.Next(id, payload));
    NetStream in(payload);
    EXPECT_EQ(in.ReceiveNext<Vec2>(), (Vec2{1.5f, -2}));
    EXPECT_NEAR(in.ReceiveNext<float>(), 30, 1e-3f);
    EXPECT_EQ(in.ReceiveNext<Vec2>(), (Vec2{0.5f, 0.25f}));
    EXPECT_FALSE(in.Failed());
}

TEST_F(Rb2DSynchronizerTest, ARecordIsMovedOnByItsAgeAtTheReceivedVelocity) {
    Make(false);
    Receive(Record({1, 1}, 0, {2, 0}), 0.1);
    EXPECT_NEAR(sync->NetworkPosition().x, 1.2f, 1e-3f);
    EXPECT_NEAR(sync->NetworkPosition().y, 1, 1e-3f);
    EXPECT_EQ(body->GetVelocity(), (Vec2{2, 0})) << "the velocity is taken at once";
}

TEST_F(Rb2DSynchronizerTest, TheBodyIsPulledTowardItsTargetAtOneUnitPerSecond) {
    MakeAndSettle(false);
    body->SetPosition({0, 0});
    Receive(Record({3, 0}, 0, {0, 0}), 0);
    for (int i = 1; i <= 3; ++i) {
        Steps(1);
        EXPECT_NEAR(body->GetPosition().x, 0.02f * float(i), 1e-4f) << "step " << i;
    }
    Receive(Record({0.0625f, 0}, 0, {0, 0}), 0);  // within one step's reach: it lands on it
    Steps(1);
    EXPECT_NEAR(body->GetPosition().x, 0.0625f, 1e-5f);
}

TEST_F(Rb2DSynchronizerTest, TheRotationIsSetOutrightAsAPlainNumber) {
    MakeAndSettle(false);
    body->SetRotation(10);
    Receive(Record({0, 0}, 350, {0, 0}), 0);
    Steps(1);
    EXPECT_NEAR(body->GetRotation(), 350, 1e-2f) << "no wrap-around: 10 turns to 350 the long way, in one step";
}

TEST_F(Rb2DSynchronizerTest, BeforeTheFirstRecordARemoteCopyIsDrawnTowardTheOrigin) {
    MakeAndSettle(false);
    body->SetPosition({2, 0});
    body->SetRotation(45);
    Steps(1);
    EXPECT_NEAR(body->GetPosition().x, 2 - 0.02f, 1e-4f);
    EXPECT_NEAR(body->GetRotation(), 0, 1e-3f);
}

TEST_F(Rb2DSynchronizerTest, TheOwnersBodyIsOnlyWritten) {
    Make(true);
    body->SetPosition({2, 0});
    Receive(Record({5, 5}, 90, {0, 0}), 0);  // not applied by the physics step on the owner
    Steps(3);
    EXPECT_NEAR(body->GetPosition().x, 2, 1e-4f);
    EXPECT_NEAR(body->GetPosition().y, 0, 1e-4f);
}

TEST_F(Rb2DSynchronizerTest, AShortRecordKeepsTheLastGoodTarget) {
    Make(false);
    Receive(Record({1, 2}, 15, {0, 0}), 0);
    Receive(Record({9, 9}, 0, {0, 0}, 1), 0);  // position only
    EXPECT_EQ(sync->NetworkPosition(), (Vec2{1, 2}));
    EXPECT_NEAR(sync->NetworkRotation(), 15, 1e-3f);
}

// A remote body that has reached its target and stays there is not put there again every step:
// it keeps still and falls asleep like any body at rest, and the next target wakes and moves it.
TEST_F(Rb2DSynchronizerTest, ARemoteBodyAtItsTargetIsLeftToSleepUntilTheNextTarget) {
    MakeAndSettle(false);
    body->SetPosition({1, 1});
    Receive(Record({1, 1}, 0, {0, 0}), 0);
    Steps(100);  // 2 s at rest: longer than a body takes to fall asleep
    EXPECT_TRUE(body->IsSleeping()) << "written every step, a remote body could never sleep";
    EXPECT_EQ(body->GetPosition(), (Vec2{1, 1}));

    Receive(Record({2, 1}, 0, {0, 0}), 0);
    Steps(1);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_NEAR(body->GetPosition().x, 1.02f, 1e-4f);
}
