#pragma once
// Small helpers of the game code: layer tests, component lookup, delayed calls, angle vectors.

#include <functional>

#include "platform/assets/FieldVisitor.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/Runtime.h"

class MyUtils {
public:
    // True when bit (layer mod 32) of the mask is set.
    static bool InsideLayerMask(const Engine::GameObject& object, Engine::LayerMask mask) {
        return (mask.value >> (object.GetLayer() & 31)) & 1u;
    }

    // Pushes the body away from `explosionPosition`, fading linearly to nothing at one world
    // unit from it; `explosionRadius` takes no part. A non-zero `upwardsModifier` is added to
    // the y of the offset before it is normalised.
    static void AddExplosionForce(Engine::Rigidbody2D& body, float explosionForce, Engine::Vec2 explosionPosition,
                                  float explosionRadius, float upwardsModifier = 0,
                                  Engine::ForceMode2D mode = Engine::ForceMode2D::Force);

    // The T on the component's object, added when there is none.
    template <class T>
    static T& GetRequiredComponent(Engine::Component& component) {
        if (T* found = component.GetComponent<T>()) return *found;
        return component.GetGameObject().AddComponent<T>();
    }

    template <class T>
    static bool TryGetComponent(const Engine::Component& component, T*& componentOfNeed) {
        componentOfNeed = component.GetComponent<T>();
        return componentOfNeed != nullptr;
    }

    // Runs `action` after `delay` seconds of game time on a routine of `target` (at once when
    // delay <= 0). The routine stops with its target. Returns the routine, or none.
    static Engine::RoutineHandle Delayed(Engine::Component& target, std::function<void()> action, float delay);
    // Runs `action` `frames` frames later (1 = next frame; at once when frames <= 0).
    static Engine::RoutineHandle DelayedFrames(Engine::Component& target, std::function<void()> action, int frames);

    // (cos a, 0, sin a): a unit vector in the horizontal X-Z plane.
    static Engine::Vec3 GetVectorFromAngleDeg(float angle) { return GetVectorFromAngleRad(angle * Engine::DEG2RAD); }
    static Engine::Vec3 GetVectorFromAngleRad(float angle) { return {std::cos(angle), 0, std::sin(angle)}; }
};

class ColorExtensions {
public:
    // Scales red, green and blue; the result is always opaque.
    static Engine::Color Multiply(Engine::Color color, float amount) {
        return {color.r * amount, color.g * amount, color.b * amount, 1.0f};
    }
};
