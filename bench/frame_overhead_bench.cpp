// Budget: the engine's whole frame of the Sandbox against plain Box2D stepping the same world,
// in one run on one core: (frame p50 - bare step p50) / bare step p50 <= 0.25 with 1, 5, 10 and
// 20 figures (2 is measured as well), and no heap allocation per engine frame.
//
// The Sandbox (bench/support/SandboxArena.h): figure 0 is this participant's and dragged by
// the pointer, the others are remote copies pulled by their synchronisers. Two identical
// Sandboxes are built: the measured one, and a twin whose Box2D world is copied after the
// warm-up (bench/support/BareBox2DWorld.h) and observed, so that the copy learns the pose
// changes each frame makes before its step without slowing the measured frame. The twin runs
// ahead in blocks of TWIN_LEAD frames (not timed). Each iteration then times one engine frame
// (Runtime::Step at the fixed step: hooks, transform sync, the physics step, contact delivery,
// tweens) and one frame of the copy (the twin's pose changes of that frame applied with plain
// Box2D calls, and one b2World::Step), in turns first and second, on the wall clock. "ratio"
// is the budgeted figure. The twins must end with the same bodies, bit for bit, or the run
// reports an error.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <box2d/box2d.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/BareBox2DWorld.h"
#include "bench/support/SandboxArena.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/runtime/Runtime.h"

namespace {

using namespace Engine;
using Bench::BareBox2DWorld;
using Bench::SandboxArena;

constexpr int MEASURED_FRAMES = 4000;
// Frames the twin runs ahead in one go: far enough that the measured frame does not follow
// the identical frame of the twin, short enough that the queued changes stay small.
constexpr int TWIN_LEAD = 64;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double Micros(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Whether two worlds hold the same bodies in the same places, moving alike, bit for bit.
bool SameBodies(const b2World& a, const b2World& b) {
    if (a.GetBodyCount() != b.GetBodyCount()) return false;
    for (const b2Body *x = a.GetBodyList(), *y = b.GetBodyList(); x && y; x = x->GetNext(), y = y->GetNext()) {
        float ax = x->GetAngle(), ay = y->GetAngle(), wx = x->GetAngularVelocity(), wy = y->GetAngularVelocity();
        if (!SameBits(&x->GetPosition(), &y->GetPosition(), sizeof(b2Vec2)) || !SameBits(&ax, &ay, sizeof ax) ||
            !SameBits(&x->GetLinearVelocity(), &y->GetLinearVelocity(), sizeof(b2Vec2)) || !SameBits(&wx, &wy, sizeof wx))
            return false;
    }
    return true;
}

void SandboxFrame_vs_bare_Box2D_step_ratio_le_0_25_no_allocs(benchmark::State& state) {
    SandboxArena::Options options;
    options.figures = int(state.range(0));
    SandboxArena measured(options);
    SandboxArena twin(options);
    PhysicsWorld2D& world = measured.World();
    BareBox2DWorld bare(twin.World());
    twin.World().SetStepObserver(&bare);

    std::vector<double> frames, bareSteps, engineSteps, bareWorldSteps;
    frames.reserve(size_t(state.max_iterations));
    bareSteps.reserve(size_t(state.max_iterations));
    engineSteps.reserve(size_t(state.max_iterations));
    bareWorldSteps.reserve(size_t(state.max_iterations));
    Bench::AllocationMark allocationsBefore;
    double changes = 0;
    for (auto _ : state) {
        if (bare.QueuedFrames() == 0) {
            for (int i = 0; i < TWIN_LEAD; ++i) {
                twin.Step();
                bare.RecordFrame();
            }
        }

        auto runBare = [&] {
            auto bareStart = std::chrono::steady_clock::now();
            bare.Step(SandboxArena::FIXED_STEP);
            bareSteps.push_back(Micros(bareStart, std::chrono::steady_clock::now()));
        };
        bool bareFirst = (frames.size() & 1) != 0;
        if (bareFirst) runBare();
        Bench::CountAllocations(true);
        auto frameStart = std::chrono::steady_clock::now();
        measured.Step();
        auto frameEnd = std::chrono::steady_clock::now();
        Bench::CountAllocations(false);
        if (!bareFirst) runBare();

        changes += bare.ChangesLastStep();
        frames.push_back(Micros(frameStart, frameEnd));
        engineSteps.push_back(double(world.LastStepMilliseconds()) * 1000.0);
        bareWorldSteps.push_back(double(bare.World().GetProfile().step) * 1000.0);
    }
    // The twin is ahead by the frames still queued; the measured Sandbox catches up to compare.
    for (int i = bare.QueuedFrames(); i > 0; --i) measured.Step();
    if (!bare.Problem().empty()) {
        state.SkipWithError(bare.Problem().c_str());
        return;
    }
    if (!SameBodies(world.World(), twin.World().World())) {
        state.SkipWithError("the measured Sandbox and its twin went apart: the bare copy replayed another run");
        return;
    }
    double n = double(frames.size());
    double frameP50 = Percentile(frames, 0.5);
    double bareP50 = Percentile(bareSteps, 0.5);
    state.counters["ratio"] = bareP50 > 0 ? (frameP50 - bareP50) / bareP50 : 0;
    state.counters["frame_p50_us"] = frameP50;
    state.counters["frame_p99_us"] = Percentile(frames, 0.99);
    state.counters["bare_step_p50_us"] = bareP50;
    state.counters["bare_step_p99_us"] = Percentile(bareSteps, 0.99);
    // Box2D's own measure of b2World::Step alone, in each world.
    state.counters["engine_b2step_p50_us"] = Percentile(engineSteps, 0.5);
    state.counters["bare_b2step_p50_us"] = Percentile(bareWorldSteps, 0.5);
    Bench::ReportAllocationsPerFrame(state, allocationsBefore, n);
    state.counters["bodies"] = world.BodyCount();
    state.counters["joints"] = world.JointCount();
    state.counters["bare_bodies"] = bare.BodyCount();
    state.counters["bare_joints"] = bare.JointCount();
    state.counters["replayed_bodies_per_step"] = changes / n;
    state.counters["filter_mismatches"] = bare.FilterMismatches();
    state.counters["local_grabbing"] = measured.Grabbing() ? 1 : 0;
    state.counters["touching_pairs"] = world.TouchingPairCount();
}
BENCHMARK(SandboxFrame_vs_bare_Box2D_step_ratio_le_0_25_no_allocs)
    ->ArgName("figures")
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Iterations(MEASURED_FRAMES)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
