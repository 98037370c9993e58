#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/render/RenderFields.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

namespace {
constexpr float GRAVITY = 9.81f;
}

void ParticleSystem::Awake() {
    // Own random numbers: effects must not shift the game's random sequence.
    m_random = seed != 0 ? seed : 0x9E3779B97F4A7C15ull ^ (GetGameObject().Id() * 0xBF58476D1CE4E5B9ull);
    // Xorshift maps zero to zero, so a zero state would return 0 for ever.
    if (m_random == 0) m_random = 1;
    m_particles.reserve(size_t(std::max(main.maxParticles, 0)));
}

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    // Only the first enable starts playback; enabling again later leaves the play state as it was.
    if (!m_awoken && main.playOnAwake) Play();
    m_awoken = true;
}

void ParticleSystem::Play() {
    if (m_playing && m_emitting) return;
    if (!m_emitting) {
        m_time = 0;
        m_rateCarry = 0;
    }
    m_playing = true;
    m_emitting = true;
    // Bursts at time 0 leave at the next simulation, from wherever the object is placed by then.
    m_startPending = true;
}

void ParticleSystem::Stop(ParticleSystemStopBehavior behavior) {
    m_playing = false;
    m_emitting = false;
    m_startPending = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) m_particles.clear();
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

float ParticleSystem::NextRandom() {
    // xorshift64*
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    // The top 24 bits fit a float exactly, so the quotient stays below 1.
    return float((m_random * 0x2545F4914F6CDD1Dull) >> 40) / float(1u << 24);
}

void ParticleSystem::EmitOne() {
    if (int(m_particles.size()) >= main.maxParticles) return;
    const Transform& t = GetTransform();
    // An arc of 90 gives angles from -45 up to 45 degrees. The angle is drawn before the radius;
    // swapping the two draws would change every seeded effect.
    float angle = (NextRandom() - 0.5f) * shape.arc * DEG2RAD;
    Vec3 direction = t.GetRotation() * Vec3{std::cos(angle), std::sin(angle), 0};
    // The square root spreads starts evenly over the area instead of crowding the centre: a draw
    // of 0.25 lands at half the radius.
    float r = shape.radius * std::sqrt(NextRandom());
    Particle p;
    p.position = t.GetPosition() + direction * r;
    p.velocity = direction * main.startSpeed;
    p.color = main.startColor;
    p.size = main.startSize;
    p.age = 0;
    p.lifetime = main.startLifetime;
    if (p.lifetime > 0) m_particles.push_back(p);
}

// Fires the bursts due between two cycle times. The start is normally excluded, since the previous
// step already covered it; includeFrom is for time 0, which no step covers. With time 0.5, three
// cycles and interval 0.25, a burst fires at 0.5, 0.75 and 1.0.
void ParticleSystem::FireBursts(float from, float to, bool includeFrom) {
    if (!emission.enabled) return;
    for (const ParticleBurst& burst : emission.bursts) {
        int cycles = std::max(burst.cycles, 1);
        for (int k = 0; k < cycles; ++k) {
            float at = burst.time + float(k) * std::max(burst.repeatInterval, 0.0f);
            // Later repeats are never earlier, so the rest can be skipped.
            if (at > main.duration) break;
            bool inside = includeFrom ? (at >= from && at <= to) : (at > from && at <= to);
            if (inside) Emit(burst.count);
        }
    }
}

void ParticleSystem::Simulate(float deltaTime) {
    if (deltaTime <= 0) return;
    // Particles first, so those emitted now start at age 0.
    const float gravity = -GRAVITY * main.gravityModifier * deltaTime;
    PhysicsWorld2D* world = collision.collidesWith.value != 0 ? GetRuntime().FindStatic<PhysicsWorld2D>() : nullptr;
    for (Particle& p : m_particles) {
        p.age += deltaTime;
        p.velocity.y += gravity;
        Move(p, deltaTime, world);
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!m_emitting) {
        if (m_playing && m_particles.empty()) m_playing = false;  // a finished cycle without loop
        return;
    }
    if (m_startPending) {
        m_startPending = false;
        FireBursts(0, 0, true);
    }
    float remaining = deltaTime;
    while (remaining > 0 && m_emitting) {
        float step = std::min(remaining, std::max(main.duration - m_time, 0.0f));
        float from = m_time;
        m_time += step;
        remaining -= step;
        if (emission.enabled && emission.rateOverTime > 0) {
            m_rateCarry += emission.rateOverTime * step;
            int n = int(m_rateCarry);
            m_rateCarry -= float(n);
            Emit(n);
        }
        FireBursts(from, m_time, false);
        if (m_time >= main.duration) {
            if (main.loop && main.duration > 0) {
                m_time = 0;
                FireBursts(0, 0, true);
            } else {
                m_emitting = false;
            }
        }
    }
}

void ParticleSystem::Move(Particle& p, float deltaTime, PhysicsWorld2D* world) const {
    Vec3 step = p.velocity * deltaTime;
    float length = step.XY().Length();
    RaycastHit2D hit;
    if (world && length > 1e-6f) hit = world->Raycast(p.position.XY(), step.XY() / length, length, collision.collidesWith);
    if (!hit) {
        p.position += step;
        return;
    }
    // Stop at the surface, a hair in front of it, and go on along the mirrored direction.
    Vec2 n = hit.normal;
    Vec2 v = p.velocity.XY();
    Vec2 reflected = (v - n * (2 * Vec2::Dot(v, n))) * std::clamp(collision.bounce, 0.0f, 1.0f);
    Vec2 at = hit.point + n * 0.01f;
    p.position = {at.x, at.y, p.position.z};
    p.velocity = {reflected.x, reflected.y, p.velocity.z};
}

void ParticleSystem::LateUpdate() { Simulate(GetRuntime().Time().deltaTime); }

void ParticleSystem::VisitFields(FieldVisitor& v) {
    v.Field("duration", main.duration, {.min = 0.01, .max = 1e4});
    v.Field("loop", main.loop);
    v.Field("playOnAwake", main.playOnAwake);
    v.Field("startColor", main.startColor);
    v.Field("startLifetime", main.startLifetime, {.min = 0, .max = 1e3});
    v.Field("startSpeed", main.startSpeed, {.min = -1e5, .max = 1e5});
    v.Field("startSize", main.startSize, {.min = 0, .max = 1e5});
    v.Field("gravityModifier", main.gravityModifier, {.min = -1e3, .max = 1e3});
    v.Field("maxParticles", main.maxParticles, {.min = 0, .max = 10000});
    v.Field("emissionEnabled", emission.enabled);
    v.Field("rateOverTime", emission.rateOverTime, {.min = 0, .max = 1e5});
    v.Field("bursts", emission.bursts, {.maxCount = 16});
    v.Field("shapeArc", shape.arc, {.min = 0, .max = 360});
    v.Field("shapeRadius", shape.radius, {.min = 0, .max = 1e5});
    v.Field("collidesWith", collision.collidesWith);
    v.Field("bounce", collision.bounce, {.min = 0, .max = 1});
    v.Field("fadeOut", fadeOut);
    v.Field("seed", seed);
    v.Field("sortingOrder", sortingOrder, SORTING_ORDER_LIMITS);
}

}  // namespace Engine
