/*
 * Runs delayed calls as routines on a component and pushes 2D bodies away from a point. Both delay
 * functions drop an empty action, run it directly when there is nothing to wait for, and otherwise
 * move it into a coroutine.
 */
#include "game/core/MyUtils.h"

namespace {

Engine::Routine WaitThenRun(std::function<void()> action, float delay) {
    co_await Engine::WaitForSeconds{delay};
    action();
}

Engine::Routine CountFramesThenRun(std::function<void()> action, int frames) {
    // Each step takes the remaining count and runs the action once the count it took is spent.
    for (;;) {
        // With frames = 2 the counts taken are 2, 1 and 0, so the routine yields twice before the
        // action runs.
        int taken = frames--;
        if (taken <= 0) {
            action();
            co_return;
        }
        co_await Engine::NextFrame{};
    }
}

}  // namespace

Engine::RoutineHandle MyUtils::Delayed(Engine::Component& target, std::function<void()> action, float delay) {
    if (!action) return {};
    if (delay <= 0) {
        action();
        return {};
    }
    return target.StartRoutine(WaitThenRun(std::move(action), delay));
}

Engine::RoutineHandle MyUtils::DelayedFrames(Engine::Component& target, std::function<void()> action, int frames) {
    if (!action) return {};
    if (frames <= 0) {
        action();
        return {};
    }
    return target.StartRoutine(CountFramesThenRun(std::move(action), frames));
}

void MyUtils::AddExplosionForce(Engine::Rigidbody2D& body, float explosionForce, Engine::Vec2 explosionPosition,
                                float /*explosionRadius*/, float upwardsModifier, Engine::ForceMode2D mode) {
    Engine::Vec2 offset = body.GetPosition() - explosionPosition;
    float distance = offset.Length();
    Engine::Vec2 direction;
    if (upwardsModifier == 0) {
        // A body exactly at the centre gets a zero direction, which avoids dividing by zero.
        direction = distance > 0 ? offset / distance : Engine::Vec2{};
    } else {
        offset.y += upwardsModifier;
        direction = offset.Normalized();
    }
    // The distance was measured before the upward shift, so the shift changes only the direction.
    // A force of 10 at distance 0.25 gives 7.5.
    float magnitude = Engine::Mathf::Lerp(0, explosionForce, 1 - distance);
    body.AddForce(direction * magnitude, mode);
}
