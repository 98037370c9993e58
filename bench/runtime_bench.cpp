// Budgets: EventManager::Raise of one event to 8 listeners <= 100 ns with no heap allocation in
// the bus per raise; one frame of a scene with 10,000 per-frame behaviours <= 1 ms.

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/core/GameEvents.h"
#include "modules/event_manager/EventManager.h"
#include "platform/runtime/Runtime.h"


namespace {

using QEventManager::EventManager;

// The handler only increments a member, so the timing shows the bus's dispatch and not work done
// by listeners.
struct Counter {
    long hits = 0;
    void OnSpawned(const PlayerSpawned&) { ++hits; }
};

void BM_EventManagerRaise_8Listeners_Budget100ns(benchmark::State& state) {
    Engine::Runtime rt;
    Engine::Runtime::Scope scope(rt);
    Counter counters[8];
    for (auto& c : counters) EventManager::Instance().AddListener(EventManager::Delegate<&Counter::OnSpawned>(&c));
    EventManager::Instance().Raise(PlayerSpawned(nullptr));  // warm-up sizes the raise stack
    // Counting starts after registration and the warm-up raise, so what those allocate stays out
    // of the figure.
    Bench::CountAllocations(true);
    // News() is a running total that is not reset, so the loop's share is the difference between
    // two readings.
    long before = Bench::News();
    EventManager& bus = EventManager::Instance();
    for (auto _ : state) bus.Raise(PlayerSpawned(nullptr));
    long allocations = Bench::News() - before;
    Bench::CountAllocations(false);
    state.counters["allocs_per_raise"] = double(allocations) / double(state.iterations());
    if (allocations != 0) state.SkipWithError("the bus allocated during a raise");
}
BENCHMARK(BM_EventManagerRaise_8Listeners_Budget100ns);

struct Spinner : Engine::Behaviour {
    float angle = 0;
    void Update() override { angle += GetRuntime().Time().deltaTime; }
};

void BM_Frame_10000Behaviours_Budget1ms(benchmark::State& state) {
    Engine::Runtime rt;
    Engine::Runtime::Scope scope(rt);
    rt.Log().SetConsole(false);
    for (int i = 0; i < 10000; ++i) rt.CreateGameObject("spinner").AddComponent<Spinner>();
    // One frame runs before timing, so work done only on the first frame is not measured.
    rt.Step(1.0f / 60.0f);
    for (auto _ : state) rt.Step(1.0f / 60.0f);
    // Rate with invert gives time divided by count, in seconds per behaviour: a 1 ms frame over
    // 10,000 behaviours gives 1e-7 s, which is 100 ns.
    state.counters["ns_per_object"] =
        benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame_10000Behaviours_Budget1ms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
