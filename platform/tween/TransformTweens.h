#pragma once
// Tween shortcuts on transforms: moves, scales, rotations and punches. Each tween's target is
// the transform, so it dies with the transform's object and KillTweens / CompleteTweens /
// Tweens::Kill(transform) find it. World moves and rotations read and write world values; Local
// ones the values relative to the parent. Punches work on the local values.

#include "platform/runtime/Math.h"
#include "platform/tween/Tween.h"

namespace Engine {

class Transform;

Tween Move(Transform& transform, Vec3 end, float duration);
Tween MoveX(Transform& transform, float end, float duration);
Tween MoveY(Transform& transform, float end, float duration);
Tween MoveZ(Transform& transform, float end, float duration);
Tween LocalMove(Transform& transform, Vec3 end, float duration);
Tween LocalMoveX(Transform& transform, float end, float duration);
Tween LocalMoveY(Transform& transform, float end, float duration);

// The local scale.
Tween Scale(Transform& transform, Vec3 end, float duration);
Tween Scale(Transform& transform, float end, float duration);
Tween ScaleX(Transform& transform, float end, float duration);
Tween ScaleY(Transform& transform, float end, float duration);

// Euler angles in degrees.
Tween Rotate(Transform& transform, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotate(Transform& transform, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);

Tween PunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween PunchScale(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
// Punch of the local Euler angles (degrees).
Tween PunchRotation(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);

// Every root tween whose target is this transform; returns how many.
int CompleteTweens(Transform& transform);
int KillTweens(Transform& transform, bool complete = false);

}  // namespace Engine
