#pragma once
// The front door to the tweens of the current runtime. Each call forwards to
// CurrentRuntime().Static<TweenRunner>(); call TweenRunner directly to name a runtime.
//
//   Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f).SetTarget(this);
//   Tweens::Kill(this);                       // every tween with this id or target
//
// Colour and fade work on anything with a colour getter and setter; renderer shortcuts build
// on To and ToAlpha.

#include <functional>

#include "platform/runtime/Math.h"
#include "platform/tween/Tween.h"

namespace Engine {

class Tweens {
public:
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
    static Tween To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration);
    static Tween To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration);
    static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration);
    static Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha, float duration);
    static Tween ToRotation(std::function<Quat()> getter, std::function<void(Quat)> setter, Vec3 endEuler, float duration,
                            RotateMode mode = RotateMode::Fast);
    static Tween Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 direction, float duration,
                       int vibrato = 10, float elasticity = 1);

    // Root tweens whose id or target equals `idOrTarget`; the count found is returned.
    static int Kill(const TweenId& idOrTarget, bool complete = false);
    static int KillAll(bool complete = false);
    static int Complete(const TweenId& idOrTarget);
    static int Pause(const TweenId& idOrTarget);
    static int Play(const TweenId& idOrTarget);
    static bool IsTweening(const TweenId& idOrTarget, bool alsoCheckIfPlaying = false);
    static int TotalActiveTweens();
    static int TotalPlayingTweens();

    // A new, empty sequence.
    static Engine::Sequence Sequence();
};

}  // namespace Engine
