#pragma once
// The tweens of one runtime (runtime.Static<TweenRunner>()):
// makes them, advances them once per frame in the runtime's tween phase, and finds them by id
// or target. Tweens (Tweens.h) and the transform shortcuts (TransformTweens.h) call it.
//
// Advancing allocates nothing; making a tween allocates its state. Killed tweens are released
// at the end of the next pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime/Math.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"

namespace Engine {

class TweenCore;
class SequenceCore;

class TweenRunner final : public RuntimeSystem {
public:
    explicit TweenRunner(Runtime& runtime);
    ~TweenRunner() override;
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;

    Runtime& GetRuntime() const { return m_runtime; }

    // --- making tweens ---
    // From the getter's value when the tween starts to `end` over `duration` seconds.
    template <class T>
    Tween To(std::function<T()> getter, std::function<void(T)> setter, T end, float duration);
    // The alpha of a colour, leaving its other channels as the getter reads them.
    Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha, float duration);
    // A rotation to (or by, see RotateMode) Euler angles in degrees.
    Tween ToRotation(std::function<Quat()> getter, std::function<void(Quat)> setter, Vec3 endEuler, float duration,
                     RotateMode mode = RotateMode::Fast);
    // A jolt along `direction` that springs back: vibrato = oscillations per second,
    // elasticity 0..1 = how far it swings back past the start.
    Tween Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 direction, float duration,
                int vibrato = 10, float elasticity = 1);
    Sequence NewSequence();

    // --- finding tweens (root tweens whose id or target matches) ---
    int Kill(const TweenId& idOrTarget, bool complete = false);
    int KillAll(bool complete = false);
    int Complete(const TweenId& idOrTarget);
    int Pause(const TweenId& idOrTarget);
    int Play(const TweenId& idOrTarget);
    bool IsTweening(const TweenId& idOrTarget, bool alsoCheckIfPlaying = false) const;
    int ActiveCount() const;
    int PlayingCount() const;

    // --- stepping ---
    // One pass: every playing root tween advances by its time (scaled or unscaled).
    void Update(float scaledDelta, float unscaledDelta);
    void OnTweens(float deltaTime) override;

    // --- used by the handles ---
    TweenCore* Resolve(uint32_t slot, uint32_t generation) const;
    void KillCore(TweenCore& core, bool complete);
    void CompleteCore(TweenCore& core);
    void RestartCore(TweenCore& core, bool includeDelay);
    void RewindCore(TweenCore& core);
    void GotoCore(TweenCore& core, float seconds, bool andPlay);
    // Moves a root tween into a sequence; false (logged) when it cannot be nested.
    bool Nest(SequenceCore& sequence, TweenCore& child, float at, bool prepend);

private:
    template <class T>
    T Make(std::unique_ptr<TweenCore> core);
    bool Matches(const TweenCore& core, const TweenId& idOrTarget) const;
    void Release(TweenCore& core);
    void Compact();

    Runtime& m_runtime;
    std::vector<std::unique_ptr<TweenCore>> m_slots;
    std::vector<uint32_t> m_slotGenerations;
    std::vector<uint32_t> m_freeSlots;
    std::vector<TweenCore*> m_roots;  // in the order they were made
    bool m_updating = false;
    bool m_dirty = false;
};

extern template Tween TweenRunner::To<float>(std::function<float()>, std::function<void(float)>, float, float);
extern template Tween TweenRunner::To<Vec2>(std::function<Vec2()>, std::function<void(Vec2)>, Vec2, float);
extern template Tween TweenRunner::To<Vec3>(std::function<Vec3()>, std::function<void(Vec3)>, Vec3, float);
extern template Tween TweenRunner::To<Color>(std::function<Color()>, std::function<void(Color)>, Color, float);

}  // namespace Engine
