#pragma once
// A simple particle system simulated in game time: particles leave the object's position in
// directions within `shape.arc` degrees around the transform's right axis, move in a straight
// line (plus gravity) and die after their lifetime, fading out. Emission runs for
// `main.duration` seconds (again and again when looping) at `emission.rateOverTime`, plus
// bursts at given times. Stop ends the emission; particles already out live on. Particles
// bounce off the colliders of the layers `collision.collidesWith` names (a ray along each
// particle's step finds them).

#include <cstdint>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Math.h"

namespace Engine {


struct ParticleBurst {
    float time = 0;        // seconds into the cycle
    int count = 30;
    int cycles = 1;        // how often it fires per cycle
    float repeatInterval = 0.01f;
};

enum class ParticleSystemStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Renderer {
public:
    struct MainModule {
        float duration = 1;       // seconds of one emission cycle
        bool loop = false;
        bool playOnAwake = true;
        Color startColor = Color::White();
        float startLifetime = 1;  // seconds
        float startSpeed = 5;     // world units per second
        float startSize = 0.2f;   // world units across
        float gravityModifier = 0;
        int maxParticles = 1000;
    } main;
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 0;   // particles per second
        std::vector<ParticleBurst> bursts;
    } emission;
    struct ShapeModule {
        float arc = 360;          // degrees of directions, centred on the right axis
        float radius = 0;         // world units around the position where particles start
    } shape;
    struct CollisionModule {
        LayerMask collidesWith;   // colliders of these layers stop particles; none: they fly through
        float bounce = 0.3f;      // share of the speed kept when a particle bounces off one
    } collision;
    bool fadeOut = true;          // particles lose their alpha over their lifetime
    uint32_t seed = 0;            // 0: taken from the object, so runs repeat

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        Color color;
        float size;
        float age;
        float lifetime;
    };

    void Play();
    void Stop(ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear() { m_particles.clear(); }
    // Emits `count` particles now, playing or not.
    void Emit(int count);
    // Playing: emitting, or a cycle that ended without a Stop still has particles out.
    bool IsPlaying() const { return m_playing; }
    bool IsEmitting() const { return m_emitting; }
    bool IsStopped() const { return !m_playing && m_particles.empty(); }
    // Particles out, or still emitting.
    bool IsAlive() const { return m_emitting || !m_particles.empty(); }
    int ParticleCount() const { return int(m_particles.size()); }
    const std::vector<Particle>& Particles() const { return m_particles; }
    float Time() const { return m_time; }  // seconds into the current cycle

    // Advances emission and particles by `deltaTime` seconds; LateUpdate does so every frame.
    void Simulate(float deltaTime);

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;  // after the game has moved things, like the engine's particles
    void VisitFields(FieldVisitor& v);

private:
    void EmitOne();
    // Moves a particle over one step, bouncing it off what `collision` names.
    void Move(Particle& p, float deltaTime, class PhysicsWorld2D* world) const;
    void FireBursts(float from, float to, bool includeFrom);
    float NextRandom();  // uniform in [0, 1)

    std::vector<Particle> m_particles;
    float m_time = 0;
    float m_rateCarry = 0;
    bool m_playing = false;
    bool m_emitting = false;
    bool m_awoken = false;
    bool m_startPending = false;
    uint64_t m_random = 0;
};

}  // namespace Engine
