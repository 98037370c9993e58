// Budget: the sound effects and hit feedback add at most 0.1 ms to the frame's p99 in a
// five-figure royale's arena: the Sandbox (spikes, spinner, a ball) with five figures from the
// game's template whose limbs come off as in a match, figure 0 dragged by the pointer through
// the others and the hazards. Two identical arenas run in turns in the same run, one with the
// game's SoundEffects (thuds, pops, flashes, camera shake) playing through SDL2_mixer on SDL's
// dummy audio driver (a real mixer and its audio thread, no sound card), the other without;
// each frame of each is timed on the wall clock, in alternating order. Reported: both p50 and
// p99, the p99 difference and ratio, and the effects played. The two arenas must end with the
// same bodies, bit for bit (the feedback is presentation), or the run reports an error.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "bench/support/SandboxArena.h"
#include "game/feedback/SoundEffects.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/MixerEffects.h"
#include "platform/audio/MixerMusic.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/runtime/Runtime.h"

namespace {

using namespace Engine;
using Bench::SandboxArena;
using Clock = std::chrono::steady_clock;

constexpr int MEASURED_FRAMES = 1500;  // 30 s of game time at the fixed step
constexpr int WARM_UP = 50;            // the figures settle; their limbs are all still on

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double TimedStep(SandboxArena& arena) {
    auto start = Clock::now();
    arena.Step();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Every body's pose and velocity in the arena's Box2D world.
std::vector<float> Bodies(PhysicsWorld2D& world) {
    std::vector<float> state;
    for (const b2Body* b = world.World().GetBodyList(); b; b = b->GetNext()) {
        b2Vec2 p = b->GetPosition(), v = b->GetLinearVelocity();
        state.insert(state.end(), {p.x, p.y, b->GetAngle(), v.x, v.y, b->GetAngularVelocity()});
    }
    return state;
}

void WithEffects(Runtime& rt) {
    rt.Static<AudioService>().Install(std::make_unique<MixerAudioBackend>(rt.Static<MixerMusic>(), rt.Static<MixerEffects>()));
    rt.Static<Game::Feedback::SoundEffects>();
}

void Frame_FiveFigures_WithEffects_p99_within_100us(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SandboxArena::Options plainOptions;
    plainOptions.vulnerable = true;
    plainOptions.warmUpFrames = WARM_UP;
    SandboxArena::Options effectsOptions = plainOptions;
    effectsOptions.prepare = WithEffects;
    SandboxArena plain(plainOptions), effects(effectsOptions);
    if (!effects.Rt().Static<AudioService>().Backend().HasDevice()) {
        state.SkipWithError("the dummy audio driver gave no device");
        return;
    }
    std::vector<double> plainFrames, effectsFrames;
    bool effectsFirst = false;
    for (auto _ : state) {
        double p = 0, e = 0;
        if (effectsFirst) {
            e = TimedStep(effects);
            p = TimedStep(plain);
        } else {
            p = TimedStep(plain);
            e = TimedStep(effects);
        }
        effectsFirst = !effectsFirst;
        plainFrames.push_back(p);
        effectsFrames.push_back(e);
        state.SetIterationTime(e / 1e6);
    }
    std::vector<float> a = Bodies(plain.World()), b = Bodies(effects.World());
    if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) {
        state.SkipWithError("the arena with effects moved differently");
        return;
    }
    double plainP99 = Percentile(plainFrames, 0.99), effectsP99 = Percentile(effectsFrames, 0.99);
    state.counters["plain_p50_us"] = Percentile(plainFrames, 0.5);
    state.counters["plain_p99_us"] = plainP99;
    state.counters["effects_p50_us"] = Percentile(effectsFrames, 0.5);
    state.counters["effects_p99_us"] = effectsP99;
    state.counters["p99_added_us"] = effectsP99 - plainP99;
    state.counters["p99_ratio"] = plainP99 > 0 ? effectsP99 / plainP99 : 0;
    state.counters["effects_played"] = double(effects.Rt().Static<Game::Feedback::SoundEffects>().PlayedCount());
}

BENCHMARK(Frame_FiveFigures_WithEffects_p99_within_100us)
    ->Iterations(MEASURED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
