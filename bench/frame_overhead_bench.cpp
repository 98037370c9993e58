// Budget: the engine's whole frame of the Sandbox against plain Box2D stepping the same world,
// in one run on one core: (frame p50 - bare step p50) / bare step p50 <= 0.25 with 1, 5, 10 and
// 20 figures (2 is measured as well), and no heap allocation per engine frame.
//
// The Sandbox (bench/support/SandboxArena.h): figure 0 is this participant's and dragged by
// the pointer, the others are remote copies pulled by their synchronisers. After its warm-up
// its Box2D world is copied (bench/support/BareBox2DWorld.h); each iteration runs one engine
// frame (Runtime::Step at the fixed step: hooks, transform sync, the physics step, contact
// delivery, tweens) and then the copy's frame: the pose changes the engine made before its
// step, applied with plain Box2D calls, and one b2World::Step. Both are timed on the wall
// clock; "ratio" is the budgeted figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double Micros(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void SandboxFrame_vs_bare_Box2D_step_ratio_le_0_25_no_allocs(benchmark::State& state) {
    SandboxArena::Options options;
    options.figures = int(state.range(0));
    SandboxArena arena(options);
    Runtime::Scope scope(arena.Rt());
    PhysicsWorld2D& world = arena.World();
    BareBox2DWorld bare(world);
    world.SetStepObserver(&bare);

    std::vector<double> frames, bareSteps, engineSteps;
    frames.reserve(size_t(state.max_iterations));
    bareSteps.reserve(size_t(state.max_iterations));
    engineSteps.reserve(size_t(state.max_iterations));
    long mallocsBefore = Bench::Mallocs(), newsBefore = Bench::News();
    double changes = 0;
    for (auto _ : state) {
        Bench::CountAllocations(true);
        auto frameStart = std::chrono::steady_clock::now();
        arena.Step();
        auto frameEnd = std::chrono::steady_clock::now();
        Bench::CountAllocations(false);
        bare.PrepareReplay();
        changes += bare.ChangesLastStep();
        auto bareStart = std::chrono::steady_clock::now();
        bare.Step(SandboxArena::FIXED_STEP);
        auto bareEnd = std::chrono::steady_clock::now();
        frames.push_back(Micros(frameStart, frameEnd));
        bareSteps.push_back(Micros(bareStart, bareEnd));
        engineSteps.push_back(double(world.LastStepMilliseconds()) * 1000.0);
    }
    world.SetStepObserver(nullptr);
    if (!bare.Problem().empty()) {
        state.SkipWithError(bare.Problem().c_str());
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
    state.counters["engine_step_p50_us"] = Percentile(engineSteps, 0.5);
    state.counters["mallocs_per_frame"] = double(Bench::Mallocs() - mallocsBefore) / n;
    state.counters["news_per_frame"] = double(Bench::News() - newsBefore) / n;
    state.counters["bodies"] = world.BodyCount();
    state.counters["joints"] = world.JointCount();
    state.counters["bare_bodies"] = bare.BodyCount();
    state.counters["bare_joints"] = bare.JointCount();
    state.counters["replayed_bodies_per_step"] = changes / n;
    state.counters["filter_mismatches"] = bare.FilterMismatches();
    state.counters["local_grabbing"] = arena.Grabbing() ? 1 : 0;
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
