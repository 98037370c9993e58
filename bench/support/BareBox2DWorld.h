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
// previous step was changed by the frame. Reading costs the engine's frame about 10 ns a body.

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

    // After an engine frame, not timed: the engine's changes before its step become the calls
    // for the copy's next step.
    void PrepareReplay();
    // The bare program's frame: those calls, then one b2World::Step of the copy.
    void Step(float dt);

    b2World& World() { return m_world; }
    int BodyCount() const { return m_world.GetBodyCount(); }
    int JointCount() const { return m_world.GetJointCount(); }
    // Bodies changed by the engine's frame before its last step.
    int ChangesLastStep() const { return int(m_changes.size()); }
    // What made the comparison unsound (the engine's world gained or lost a body or joint, a
    // frame did not step once, a joint of a kind not copied); empty when nothing did.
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
    struct Change {
        b2Body* body;
        BodyState before;  // the engine's body after its previous step
        BodyState now;     // and before its next one
    };
    class TableFilter;

    static BodyState Read(const b2Body& body);
    static std::vector<const b2Fixture*> OldestFirst(const b2Body& body);
    void CopyBodies();
    void CopyJoints();
    void FillFilterTable(std::vector<uint64_t>& bits) const;
    void Snapshot(const b2World& world, std::vector<BodyState>& into);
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
    std::vector<Change> m_changes;
    int m_stepsSinceReplay = 0;
    std::string m_problem;
};

}  // namespace Bench
