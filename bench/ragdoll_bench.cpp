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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/AllocationCounter.h"
#include "bench/support/SandboxArena.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/runtime/Runtime.h"

namespace {

using namespace Engine;
using Bench::SandboxArena;

constexpr float FIXED_STEP = SandboxArena::FIXED_STEP;

SandboxArena::Options FivePlayers() {
    SandboxArena::Options options;
    options.figures = 5;
    options.allLocal = std::getenv("RAGDOLL_ALL_LOCAL") != nullptr;
    return options;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void Sandbox5_frame_p50_le_400us_step_p50_le_250us_overhead_le_25pct_no_allocs(benchmark::State& state) {
    SandboxArena arena(FivePlayers());
    Runtime::Scope scope(arena.Rt());
    std::vector<double> frames, steps;
    frames.reserve(size_t(state.max_iterations));
    steps.reserve(size_t(state.max_iterations));
    Bench::AllocationMark allocationsBefore;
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
    Bench::ReportAllocationsPerFrame(state, allocationsBefore, n);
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
    std::vector<std::unique_ptr<SandboxArena>> arenas;
    for (int i = 0; i < 20; ++i) arenas.push_back(std::make_unique<SandboxArena>(FivePlayers()));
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
