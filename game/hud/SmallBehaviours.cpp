/*
 * Starts endless rotation tweens, times the removal of an effect object, and switches between
 * objects of a group. The effect collects its particle systems in Awake, so the routine begun in
 * Start finds the list filled.
 */
#include "game/hud/SmallBehaviours.h"

#include <algorithm>

#include "platform/tween/TransformTweens.h"

// The rotations start on the first frame: Start runs once, after the object first became active.
// Transform tweens are tied to their transform, so they die with the object.

void AnimRotate::Start() {
    Engine::Rotate(GetTransform(), {-360, 0, 0}, 1, Engine::RotateMode::Fast)
        .SetRelative()
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Restart);
}

// RotationTime is read once here, so changing it later does not alter the running tween.
void AnimRotateY::Start() {
    Engine::LocalRotate(GetTransform(), {0, -360, 0}, RotationTime, Engine::RotateMode::LocalAxisAdd)
        .SetRelative()
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Restart);
}

void AnimRotateZ::Start() {
    Engine::LocalRotate(GetTransform(), {0, 0, -360}, RotationTime, Engine::RotateMode::LocalAxisAdd)
        .SetRelative()
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Restart);
}

void StopParticleSystem::Awake() {
    particleSystems.clear();
    for (Engine::ParticleSystem* system : GetGameObject().GetComponentsInChildren<Engine::ParticleSystem>())
        particleSystems.emplace_back(system);
}

void StopParticleSystem::Start() { StartRoutine(StopThenDestroy()); }

Engine::Routine StopParticleSystem::StopThenDestroy() {
    // With a duration of 2 and systems whose main durations are 1 and 3, the object is destroyed
    // about 5 seconds after Start.
    co_await Engine::WaitForSeconds{duration};
    float longest = 0;
    for (auto& system : particleSystems) {
        // A system may have been destroyed during the wait; it then adds nothing to the fade time.
        if (!system) continue;
        system->Stop();
        longest = std::max(longest, system->main.duration);
    }
    co_await Engine::WaitForSeconds{longest};
    GetRuntime().Destroy(GetGameObject());
}

// A null target, or one that is not in the list, leaves every live listed object inactive.
void ObjectEnable::EnableObject(Engine::GameObject* target) {
    for (auto& object : objects)
        if (object) object->SetActive(object.Get() == target);
}
