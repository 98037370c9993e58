#pragma once
// Small components designers attach to scene objects: endless rotations, the self-removal of
// one-shot effects, and a switch that shows one object of a group.

#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Runtime.h"

// One turn of -360 degrees about x per second, shortest path, forever.
class AnimRotate : public Engine::Behaviour {
public:
    void Start() override;
};

// One turn of -360 degrees about the local y axis per `RotationTime` seconds, forever.
class AnimRotateY : public Engine::Behaviour {
public:
    float RotationTime = 60;
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("RotationTime", RotationTime, {.min = 0.01, .max = 1e4}); }
};

// One turn of -360 degrees about the local z axis per `RotationTime` seconds, forever.
class AnimRotateZ : public Engine::Behaviour {
public:
    float RotationTime = 60;
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("RotationTime", RotationTime, {.min = 0.01, .max = 1e4}); }
};

// Stops the effect's particle systems after `duration`, then removes the object once the
// longest of them has had its main duration to fade.
class StopParticleSystem : public Engine::Behaviour {
public:
    float duration = 2;
    std::vector<Engine::Ref<Engine::ParticleSystem>> particleSystems;

    void Awake() override;
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("duration", duration, {.min = 0, .max = 1e4}); }

private:
    Engine::Routine StopThenDestroy();
};

// Shows `target` and hides every other listed object.
class ObjectEnable : public Engine::Behaviour {
public:
    std::vector<Engine::Ref<Engine::GameObject>> objects;
    void EnableObject(Engine::GameObject* target);
    void VisitFields(Engine::FieldVisitor& v) { v.Field("objects", objects); }
};
