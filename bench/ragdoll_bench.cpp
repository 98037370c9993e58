// Budgets, for the whole game frame of a 5-player Sandbox at the fixed step of 0.02 s, built
// from the real content: the Sandbox scene (elliptical ArenaCreator outline, turning spinner
// and spikes with LimbDetacher), a ball, and 5 figures from templates/Player (16 hinged bodies
// each with Player, PlayerController, LimbController, 12 limbs with network views, 16
// Rb2DSynchronizers, self-collision switches). One figure is this participant's, dragged by
// its PlayerController with the pointer moving along a loop; four are remote copies whose
// synchronisers pull them toward their streamed poses.
//   whole frame p50 <= 400 us; b2World::Step p50 <= 250 us; engine overhead (frame - step)
//   <= 25 % of the step; no heap allocation per frame after warm-up; >= 20 arenas per core.
//
// Heap allocations are counted by replacing malloc and operator new around measured frames.

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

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


namespace {

using namespace Engine;
using Game::Scripts::Player;

constexpr float FIXED_STEP = 0.02f;
constexpr int PLAYERS = 5;
constexpr int WARM_UP_FRAMES = 250;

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

class Sandbox {
public:
    Sandbox() : m_rt(std::make_unique<Runtime>("bench")) {
        Runtime& rt = *m_rt;
        Runtime::Scope scope(rt);
        rt.Log().SetConsole(false);
        rt.SetRealClock([this] { return m_realTime; });
        rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry());
        rt.LoadSceneNow("Sandbox");
        MakeBall(rt);
        GameSetupSettings invulnerable;  // contacts with hazards are handled, but nothing comes off
        invulnerable.DamageInvulnerabilityTime = 1e9f;
        for (int i = 0; i < PLAYERS; ++i) {
            Vec3 at{-4.0f + 2.0f * float(i), i % 2 ? 2.0f : -2.0f, 0};
            GameObject* root = rt.Static<Assets>().Instantiate("templates/Player", nullptr, at);
            Player* player = root->GetComponent<Player>();
            player->Init(invulnerable);
            player->TakeDamage();
            if (i > 0 && !std::getenv("RAGDOLL_ALL_LOCAL")) MakeRemote(*root, i + 1);
            m_players.push_back(player);
        }
        m_players[0]->SetControlling(true);
        rt.Static<Input>().SetDriver(std::make_unique<LoopingFinger>(*m_players[0]->CameraTarget()));
        for (int i = 0; i < WARM_UP_FRAMES; ++i) Step();
    }

    void Step() {
        m_realTime += FIXED_STEP;
        m_rt->Step(FIXED_STEP);
    }
    Runtime& Rt() { return *m_rt; }
    PhysicsWorld2D& World() { return m_rt->Static<PhysicsWorld2D>(); }
    bool Grabbing() const { return m_players[0]->Controller()->IsGrabbing(); }

private:
    static void MakeBall(Runtime& rt) {
        GameObject& ball = rt.CreateGameObject("Ball");
        ball.SetLayer(*rt.Static<Assets>().Project().NameToLayer("Ball"));
        ball.GetTransform().SetPosition({0, 3.5f});
        auto& body = ball.AddComponent<Rigidbody2D>();
        body.SetGravityScale(0);
        body.SetLinearDrag(0.5f);
        body.SetVelocity({2, -1});
        ball.AddComponent<CircleCollider2D>().SetRadius(0.4f);
    }
    // Another participant's figure: its views belong to `actor`, its synchronisers pull.
    static void MakeRemote(GameObject& root, int actor) {
        int number = 1;
        for (NetworkView* view : root.GetComponentsInChildren<NetworkView>()) view->Assign(actor * 1000 + number++, actor, {});
        for (Rb2DSynchronizer* sync : root.GetComponentsInChildren<Rb2DSynchronizer>())
            if (sync->_rigidbody) FeedPose(*sync, *sync->_rigidbody);
    }

    std::unique_ptr<Runtime> m_rt;
    std::vector<Player*> m_players;
    double m_realTime = 0;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void Sandbox5_frame_p50_le_400us_step_p50_le_250us_overhead_le_25pct_no_allocs(benchmark::State& state) {
    Sandbox arena;
    Runtime::Scope scope(arena.Rt());
    std::vector<double> frames, steps;
    frames.reserve(size_t(state.max_iterations));
    steps.reserve(size_t(state.max_iterations));
    long mallocsBefore = Bench::Mallocs(), newsBefore = Bench::News();
    for (auto _ : state) {
        Bench::CountAllocations(true);
        auto start = std::chrono::steady_clock::now();
        arena.Step();
        auto end = std::chrono::steady_clock::now();
        Bench::CountAllocations(false);
        frames.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        steps.push_back(double(arena.World().LastStepMilliseconds()) * 1000.0);
    }
    double n = double(frames.size());
    double frameP50 = Percentile(frames, 0.5);
    double stepP50 = Percentile(steps, 0.5);
    double overheadP50 = frameP50 - stepP50;
    state.counters["frame_p50_us"] = frameP50;
    state.counters["frame_p99_us"] = Percentile(frames, 0.99);
    state.counters["step_p50_us"] = stepP50;
    state.counters["step_p99_us"] = Percentile(steps, 0.99);
    state.counters["overhead_p50_us"] = overheadP50;
    state.counters["overhead_ratio"] = stepP50 > 0 ? overheadP50 / stepP50 : 0;
    state.counters["mallocs_per_frame"] = double(Bench::Mallocs() - mallocsBefore) / n;
    state.counters["news_per_frame"] = double(Bench::News() - newsBefore) / n;
    state.counters["arenas_per_core"] = frameP50 > 0 ? FIXED_STEP * 1e6 / frameP50 : 0;
    state.counters["bodies"] = arena.World().BodyCount();
    state.counters["joints"] = arena.World().JointCount();
    state.counters["touching_pairs"] = arena.World().TouchingPairCount();
    state.counters["local_grabbing"] = arena.Grabbing() ? 1 : 0;
}
BENCHMARK(Sandbox5_frame_p50_le_400us_step_p50_le_250us_overhead_le_25pct_no_allocs)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

void TwentySandboxes_one_frame_each_le_20ms(benchmark::State& state) {
    std::vector<std::unique_ptr<Sandbox>> arenas;
    for (int i = 0; i < 20; ++i) arenas.push_back(std::make_unique<Sandbox>());
    for (auto _ : state)
        for (auto& arena : arenas) {
            Runtime::Scope scope(arena->Rt());
            arena->Step();
        }
    state.counters["arenas"] = double(arenas.size());
}
BENCHMARK(TwentySandboxes_one_frame_each_le_20ms)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
