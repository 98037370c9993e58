#include "bench/support/SandboxArena.h"

#include <cmath>
#include <string>
#include <string_view>

#include "game/GameTypes.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/Rb2DSynchronizer.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/net/StateStream.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"

namespace Bench {

using namespace Engine;
using Game::Scripts::Player;

namespace {

// The local finger: presses on the figure once, then moves along a loop through the arena.
class LoopingFinger final : public PointerDriver {
public:
    explicit LoopingFinger(Transform& torso) : m_torso(torso) {}
    void Drive(Runtime& rt, Input& input) override {
        Camera* camera = Camera::Main(rt);
        if (!camera) return;
        auto screen = [&](Vec2 w) { return camera->WorldToScreenPoint({w.x, w.y, 0}).XY(); };
        if (!m_pressed) {
            input.InjectPress(screen(m_torso.GetPosition().XY()));
            m_pressed = true;
            return;
        }
        float t = rt.Time().time * 1.3f;
        input.InjectPosition(screen({3.5f * std::sin(t), 2.5f * std::cos(t * 0.7f)}));
    }

private:
    Transform& m_torso;
    bool m_pressed = false;
};

// The record an owner would stream for a body, read by a remote copy's synchroniser.
void FeedPose(Rb2DSynchronizer& sync, Rigidbody2D& body) {
    StateWriter writer;
    writer.BeginView(1);
    NetStream out(writer);
    out.SendNext(body.GetPosition());
    out.SendNext(body.GetRotation());
    out.SendNext(Vec2{});
    writer.EndView();
    StateRecordsReader records(writer.Records());
    uint32_t id = 0;
    std::string_view payload;
    records.Next(id, payload);
    NetStream in(payload);
    NetMessageInfo info;
    info.SentServerTime = sync.GetRuntime().Static<RoomClient>().Time();
    sync.OnSerializeNetworkView(in, info);
}

// Another participant's figure: its views belong to `actor`, its synchronisers pull.
void MakeRemote(GameObject& root, int actor) {
    int number = 1;
    for (NetworkView* view : root.GetComponentsInChildren<NetworkView>()) view->Assign(actor * 1000 + number++, actor, {});
    for (Rb2DSynchronizer* sync : root.GetComponentsInChildren<Rb2DSynchronizer>())
        if (sync->_rigidbody) FeedPose(*sync, *sync->_rigidbody);
}

void MakeBall(Runtime& rt) {
    GameObject& ball = rt.CreateGameObject("Ball");
    ball.SetLayer(*rt.Static<Assets>().Project().NameToLayer("Ball"));
    ball.GetTransform().SetPosition({0, 3.5f});
    auto& body = ball.AddComponent<Rigidbody2D>();
    body.SetGravityScale(0);
    body.SetLinearDrag(0.5f);
    body.SetVelocity({2, -1});
    ball.AddComponent<CircleCollider2D>().SetRadius(0.4f);
}

// Where figure i starts: two rows (y = -2 and 2) of columns one unit apart, the first five
// at x = -4, -2, ... 4 alternating rows, then the other row of those columns, then the columns
// between them (x = -3 ... 5; x = -5 is the spinner's sweep). A figure is 0.9 units wide and
// 2.5 tall, so no two start overlapping.
Vec3 SpawnPosition(int i) {
    int group = i / 5, column = i % 5;
    float x = group < 2 ? -4.0f + 2.0f * float(column) : -3.0f + 2.0f * float(column);
    bool upper = (column % 2 == 1) != (group % 2 == 1);
    return {x, upper ? 2.0f : -2.0f, 0};
}

}  // namespace

SandboxArena::SandboxArena(Options options) : m_rt(std::make_unique<Runtime>("bench")) {
    int figures = options.figures < 1 ? 1 : options.figures > MAX_FIGURES ? MAX_FIGURES : options.figures;
    Runtime& rt = *m_rt;
    Runtime::Scope scope(rt);
    rt.Log().SetConsole(false);
    rt.SetRealClock([this] { return m_realTime; });
    rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry());
    if (options.prepare) options.prepare(rt);
    rt.LoadSceneNow("Sandbox");
    MakeBall(rt);
    GameSetupSettings invulnerable;  // contacts with hazards are handled, but nothing comes off
    invulnerable.DamageInvulnerabilityTime = 1e9f;
    const GameSetupSettings* shipped = rt.Static<Assets>().LoadSettings<GameSetupSettings>("GameSetupSettings");
    const GameSetupSettings& setup = options.vulnerable && shipped ? *shipped : invulnerable;
    for (int i = 0; i < figures; ++i) {
        GameObject* root = rt.Static<Assets>().Instantiate("templates/Player", nullptr, SpawnPosition(i));
        Player* player = root->GetComponent<Player>();
        player->Init(setup);
        if (!options.vulnerable) player->TakeDamage();
        if (i > 0 && !options.allLocal) MakeRemote(*root, i + 1);
        m_players.push_back(player);
    }
    m_players[0]->SetControlling(true);
    rt.Static<Input>().SetDriver(std::make_unique<LoopingFinger>(*m_players[0]->CameraTarget()));
    for (int i = 0; i < options.warmUpFrames; ++i) Step();
}

SandboxArena::~SandboxArena() = default;

void SandboxArena::Step() {
    m_realTime += FIXED_STEP;
    m_rt->Step(FIXED_STEP);
}

PhysicsWorld2D& SandboxArena::World() { return m_rt->Static<PhysicsWorld2D>(); }

bool SandboxArena::Grabbing() const { return m_players[0]->Controller()->IsGrabbing(); }

}  // namespace Bench
