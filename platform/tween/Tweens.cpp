/*
 * Passes static calls on to the tween runner of the current runtime and keeps no state of its own.
 * The makers move their getter and setter along, and the searches return the runner's answer
 * unchanged.
 */
#include "platform/tween/Tweens.h"

#include "platform/tween/TweenRunner.h"

namespace Engine {

namespace {
// Looked up on each call and not cached, so when the current runtime changes, the next call
// reaches that runtime's tweens.
TweenRunner& Runner() { return CurrentRuntime().Static<TweenRunner>(); }
}  // namespace

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return Runner().To<float>(std::move(getter), std::move(setter), end, duration);
}

Tween Tweens::To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration) {
    return Runner().To<Vec2>(std::move(getter), std::move(setter), end, duration);
}

Tween Tweens::To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration) {
    return Runner().To<Vec3>(std::move(getter), std::move(setter), end, duration);
}

Tween Tweens::To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration) {
    return Runner().To<Color>(std::move(getter), std::move(setter), end, duration);
}

Tween Tweens::ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha, float duration) {
    return Runner().ToAlpha(std::move(getter), std::move(setter), endAlpha, duration);
}

Tween Tweens::ToRotation(std::function<Quat()> getter, std::function<void(Quat)> setter, Vec3 endEuler, float duration,
                          RotateMode mode) {
    return Runner().ToRotation(std::move(getter), std::move(setter), endEuler, duration, mode);
}

Tween Tweens::Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 direction, float duration,
                     int vibrato, float elasticity) {
    return Runner().Punch(std::move(getter), std::move(setter), direction, duration, vibrato, elasticity);
}

// With complete set, a matching tween first jumps to its end and runs its callbacks, while an
// endless one is just killed; both are counted.
int Tweens::Kill(const TweenId& idOrTarget, bool complete) { return Runner().Kill(idOrTarget, complete); }
int Tweens::KillAll(bool complete) { return Runner().KillAll(complete); }
int Tweens::Complete(const TweenId& idOrTarget) { return Runner().Complete(idOrTarget); }
int Tweens::Pause(const TweenId& idOrTarget) { return Runner().Pause(idOrTarget); }
int Tweens::Play(const TweenId& idOrTarget) { return Runner().Play(idOrTarget); }
bool Tweens::IsTweening(const TweenId& idOrTarget, bool alsoCheckIfPlaying) {
    return Runner().IsTweening(idOrTarget, alsoCheckIfPlaying);
}
// Paused and finished tweens still count as active until killed. Of three root tweens, one paused
// and one finished with autoKill off, three are active and one is playing.
int Tweens::TotalActiveTweens() { return Runner().ActiveCount(); }
int Tweens::TotalPlayingTweens() { return Runner().PlayingCount(); }
Engine::Sequence Tweens::Sequence() { return Runner().NewSequence(); }

}  // namespace Engine
