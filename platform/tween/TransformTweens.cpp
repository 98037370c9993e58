/*
 * Turns a transform property into a tween by wrapping its reads and writes in a getter and a
 * setter and handing them to the TweenRunner of the transform's own runtime. The lambdas hold a
 * plain reference to the transform and are still used after the shortcut has returned. For that
 * reason the new tween gets the transform's address as its target before its handle is given back.
 * The same address is the key by which the last two functions find these tweens.
 */
#include "platform/tween/TransformTweens.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TweenRunner.h"

namespace Engine {

namespace {
// Looks the runner up through the transform's object, so creating, completing and killing by
// transform all reach the same runner.
TweenRunner& RunnerOf(Transform& t) { return (t.GetGameObject().GetRuntime()).Static<TweenRunner>(); }

// The getters and setters capture the transform; the tween's target keeps them from running
// once its object is gone.
Tween Vec3Tween(Transform& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float duration) {
    Tween tween = RunnerOf(t).To<Vec3>(std::move(get), std::move(set), end, duration);
    // A tween has one target, so a caller that sets another one drops this tie and then needs
    // SetLink on the transform's object to keep the captured reference covered.
    tween.SetTarget(&t);
    return tween;
}

Tween FloatTween(Transform& t, std::function<float()> get, std::function<void(float)> set, float end, float duration) {
    Tween tween = RunnerOf(t).To<float>(std::move(get), std::move(set), end, duration);
    tween.SetTarget(&t);
    return tween;
}
}  // namespace

Tween Move(Transform& t, Vec3 end, float duration) {
    return Vec3Tween(t, [&t] { return t.GetPosition(); }, [&t](Vec3 v) { t.SetPosition(v); }, end, duration);
}

Tween MoveX(Transform& t, float end, float duration) {
    // The setter reads the whole position again and replaces x alone: at (1, 2, 3) a value of 5
    // writes (5, 2, 3). Changes made to y or z in the meantime are kept, so MoveX and MoveY can
    // run side by side.
    return FloatTween(t, [&t] { return t.GetPosition().x; },
                      [&t](float v) { Vec3 p = t.GetPosition(); p.x = v; t.SetPosition(p); }, end, duration);
}

Tween MoveY(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetPosition().y; },
                      [&t](float v) { Vec3 p = t.GetPosition(); p.y = v; t.SetPosition(p); }, end, duration);
}

Tween MoveZ(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetPosition().z; },
                      [&t](float v) { Vec3 p = t.GetPosition(); p.z = v; t.SetPosition(p); }, end, duration);
}

Tween LocalMove(Transform& t, Vec3 end, float duration) {
    return Vec3Tween(t, [&t] { return t.GetLocalPosition(); }, [&t](Vec3 v) { t.SetLocalPosition(v); }, end, duration);
}

Tween LocalMoveX(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetLocalPosition().x; },
                      [&t](float v) { Vec3 p = t.GetLocalPosition(); p.x = v; t.SetLocalPosition(p); }, end, duration);
}

Tween LocalMoveY(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetLocalPosition().y; },
                      [&t](float v) { Vec3 p = t.GetLocalPosition(); p.y = v; t.SetLocalPosition(p); }, end, duration);
}

Tween Scale(Transform& t, Vec3 end, float duration) {
    return Vec3Tween(t, [&t] { return t.GetLocalScale(); }, [&t](Vec3 v) { t.SetLocalScale(v); }, end, duration);
}

// Each axis leaves from its own current scale: from (1, 2, 1) to 3, x grows by 2 and y by 1.
Tween Scale(Transform& t, float end, float duration) { return Scale(t, Vec3{end, end, end}, duration); }

Tween ScaleX(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetLocalScale().x; },
                      [&t](float v) { Vec3 s = t.GetLocalScale(); s.x = v; t.SetLocalScale(s); }, end, duration);
}

Tween ScaleY(Transform& t, float end, float duration) {
    return FloatTween(t, [&t] { return t.GetLocalScale().y; },
                      [&t](float v) { Vec3 s = t.GetLocalScale(); s.y = v; t.SetLocalScale(s); }, end, duration);
}

Tween Rotate(Transform& t, Vec3 endEuler, float duration, RotateMode mode) {
    // The end is given in Euler angles while the pose is a quaternion, so this goes through
    // ToRotation with the mode and has to set the target itself.
    Tween tween = RunnerOf(t).ToRotation([&t] { return t.GetRotation(); }, [&t](Quat q) { t.SetRotation(q); }, endEuler,
                                         duration, mode);
    tween.SetTarget(&t);
    return tween;
}

Tween LocalRotate(Transform& t, Vec3 endEuler, float duration, RotateMode mode) {
    Tween tween = RunnerOf(t).ToRotation([&t] { return t.GetLocalRotation(); }, [&t](Quat q) { t.SetLocalRotation(q); },
                                         endEuler, duration, mode);
    tween.SetTarget(&t);
    return tween;
}

Tween PunchPosition(Transform& t, Vec3 punch, float duration, int vibrato, float elasticity) {
    Tween tween = RunnerOf(t).Punch([&t] { return t.GetLocalPosition(); }, [&t](Vec3 v) { t.SetLocalPosition(v); }, punch,
                                    duration, vibrato, elasticity);
    tween.SetTarget(&t);
    return tween;
}

Tween PunchScale(Transform& t, Vec3 punch, float duration, int vibrato, float elasticity) {
    Tween tween = RunnerOf(t).Punch([&t] { return t.GetLocalScale(); }, [&t](Vec3 v) { t.SetLocalScale(v); }, punch,
                                    duration, vibrato, elasticity);
    tween.SetTarget(&t);
    return tween;
}

Tween PunchRotation(Transform& t, Vec3 punch, float duration, int vibrato, float elasticity) {
    // Punches the Euler angles from the start pose, so an angle near 0 does not wrap to 360.
    auto start = std::make_shared<Quat>(t.GetLocalRotation());
    // The getter reports zero, so the setter receives the bare punch offset and not a pose.
    // Multiplying it on the right of the start pose turns about the object's own axes.
    Tween tween = RunnerOf(t).Punch([] { return Vec3::Zero(); },
                                    [&t, start](Vec3 offset) { t.SetLocalRotation(*start * Quat::Euler(offset)); },
                                    punch, duration, vibrato, elasticity);
    // When the tween advances on its own, OnStart runs after the delay and before the first
    // Render, so a pose that changed while waiting is picked up in time. The shared_ptr lets this
    // lambda and the setter see the same value.
    tween.SetTarget(&t).OnStart([&t, start] { *start = t.GetLocalRotation(); });
    return tween;
}

int CompleteTweens(Transform& t) { return RunnerOf(t).Complete(&t); }

int KillTweens(Transform& t, bool complete) { return RunnerOf(t).Kill(&t, complete); }

}  // namespace Engine
