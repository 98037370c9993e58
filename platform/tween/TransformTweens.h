#pragma once
// Tween shortcuts on transforms, in the manner of DOTween's DOMove / DOScale / DORotate /
// DOPunch... Each tween's target is the transform, so it dies with the transform's object and
// DOKill / DOComplete / DOTween::Kill(transform) find it. World moves and rotations read and
// write world values; Local ones the values relative to the parent. Punches work on the local
// values.

#include "platform/runtime/Math.h"
#include "platform/tween/Tween.h"

namespace Engine {

class Transform;

Tween DOMove(Transform& transform, Vec3 end, float duration);
Tween DOMoveX(Transform& transform, float end, float duration);
Tween DOMoveY(Transform& transform, float end, float duration);
Tween DOMoveZ(Transform& transform, float end, float duration);
Tween DOLocalMove(Transform& transform, Vec3 end, float duration);
Tween DOLocalMoveX(Transform& transform, float end, float duration);
Tween DOLocalMoveY(Transform& transform, float end, float duration);

// The local scale.
Tween DOScale(Transform& transform, Vec3 end, float duration);
Tween DOScale(Transform& transform, float end, float duration);
Tween DOScaleX(Transform& transform, float end, float duration);
Tween DOScaleY(Transform& transform, float end, float duration);

// Euler angles in degrees.
Tween DORotate(Transform& transform, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform& transform, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);

Tween DOPunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween DOPunchScale(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
// Punch of the local Euler angles (degrees).
Tween DOPunchRotation(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);

// Every root tween whose target is this transform; returns how many.
int DOComplete(Transform& transform);
int DOKill(Transform& transform, bool complete = false);

}  // namespace Engine
