#pragma once
// Plain Box2D beside the engine, to measure what the engine's frame costs on top of the physics
// it runs. A copy of the engine's Box2D world (bodies with their mass, fixtures, joints, world
// settings) is stepped with nothing around it: a contact filter that gives the engine's
// answers from a table, no contact listener, and before each step the changes the engine's
// frame made to its bodies before its own step (a synchroniser's pull, the drag spring's
// anchor, the spinner's turn, a woken body, a new velocity), made with the Box2D calls a bare
// program would make for them.
//
// The engine's bodies are read right before and right after each of its steps (through
// PhysicsStepObserver): a body whose state before the step differs from its state after the
// previous step was changed by the frame. A body the frame put somewhere is also woken (the
// engine wakes what it moves, which keeps it from falling asleep), and a moved static body
// wakes the bodies jointed to it (the drag spring's anchor pulls the figure).
//
// Reading the engine's bodies takes time from its frame, so measure an identical engine that
// is not observed, and record the observed twin's frames some way ahead of the copy's steps:
// right after an identical frame, caches and branch predictors favour the frame that follows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "platform/physics/PhysicsWorld2D.h"

namespace Bench {

class BareBox2DWorld final : public Engine::PhysicsStepObserver {
public:
    // Copies the engine's world as it is now; observe the engine with SetStepObserver(this).
    explicit BareBox2DWorld(Engine::PhysicsWorld2D& engine);
    ~BareBox2DWorld() override;
    BareBox2DWorld(const BareBox2DWorld&) = delete;
    BareBox2DWorld& operator=(const BareBox2DWorld&) = delete;

    // After each observed engine frame, not timed: queues the changes that frame made before
    // its step, as the calls for one step of the copy.
    void RecordFrame();
    // The bare program's frame: the oldest queued frame's calls, then one b2World::Step.
    void Step(float dt);
    int QueuedFrames() const { return int(m_recorded - m_replayed); }

    b2World& World() { return m_world; }
    int BodyCount() const { return m_world.GetBodyCount(); }
    int JointCount() const { return m_world.GetJointCount(); }
    // Bodies changed by the engine before the step replayed last.
    int ChangesLastStep() const { return m_changesLastStep; }
    // What made the comparison unsound (the engine's world gained or lost a body or joint, a
    // frame did not step once, a joint of a kind not copied, a step with no frame recorded);
    // empty when nothing did.
    const std::string& Problem() const { return m_problem; }
    // Fixture pairs whose engine answer now differs from the copy's table; -1 when the engine's
    // bodies or fixtures are no longer the copied ones.
    int FilterMismatches() const;

    void BeforeStep(const b2World& world) override;
    void AfterStep(const b2World& world) override;

private:
    struct BodyState {
        b2Vec2 position;
        float angle = 0;
        b2Vec2 velocity;
        float angularVelocity = 0;
        float linearDamping = 0;
        bool awake = false;
        bool enabled = false;
    };
    enum ChangeKind : uint8_t {
        ENABLED = 1,
        PLACED = 2,
        VELOCITY = 4,
        ANGULAR_VELOCITY = 8,
        DAMPING = 16,
        AWAKE = 32,
    };
    struct Change {
        b2Body* body;
        uint8_t kinds;
        BodyState now;  // the engine's body right before its step
    };
    class TableFilter;

    static BodyState Read(const b2Body& body);
    static std::vector<const b2Fixture*> OldestFirst(const b2Body& body);
    void CopyBodies();
    void CopyJoints();
    void FillFilterTable(std::vector<uint64_t>& bits) const;
    void Snapshot(const b2World& world, std::vector<BodyState>& into);
    void Apply(const Change& change);
    void Fail(std::string problem);

    Engine::PhysicsWorld2D& m_engine;
    b2World m_world;
    std::unique_ptr<TableFilter> m_filter;
    int m_velocityIterations;
    int m_positionIterations;
    int m_engineJoints = 0;
    std::vector<const b2Body*> m_engineBodies;  // in the engine's list order
    std::vector<b2Body*> m_bodies;              // the copies, same order
    std::vector<const b2Fixture*> m_engineFixtures;  // index = the copy's fixture user data
    std::vector<BodyState> m_before;     // engine bodies right before its last step
    std::vector<BodyState> m_after;      // after the step before that
    std::vector<BodyState> m_afterNext;  // after its last step
    std::vector<std::vector<Change>> m_queue;  // frames m_replayed .. m_recorded - 1
    size_t m_recorded = 0;
    size_t m_replayed = 0;
    int m_changesLastStep = 0;
    int m_stepsSinceRecord = 0;
    std::string m_problem;
};

}  // namespace Bench
