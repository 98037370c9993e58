/*
 * Builds a second Box2D world from the engine's and replays onto it the changes that engine frames
 * made to their bodies. The constructor copies bodies, then joints, then the filter's answers, and
 * takes a first snapshot as the baseline. BeforeStep and AfterStep read the engine's bodies around
 * its step; RecordFrame compares them with the baseline and queues the differences; Step applies
 * the oldest queued frame and advances the copy. Engine bodies and copies are paired by list
 * position, so once a problem is noted no further changes are recorded.
 */
#include "bench/support/BareBox2DWorld.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/physics/Collider2D.h"

namespace Bench {

using namespace Engine;

// The engine's filter answers for every pair of copied fixtures, one bit each.
class BareBox2DWorld::TableFilter final : public b2ContactFilter {
public:
    std::vector<uint64_t> bits;
    size_t fixtures = 0;

    // The fixtures' user data are their row and column in the table. With 10 fixtures, a = 7 and b
    // = 3 give k = 73: word 73 >> 6 = 1, bit 73 & 63 = 9.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        size_t k = size_t(a->GetUserData().pointer) * fixtures + size_t(b->GetUserData().pointer);
        return (bits[k >> 6] >> (k & 63)) & 1u;
    }
};

namespace {

// Makes the copy of `source` between the copied bodies, once its own fields are in `def`.
template <class JointDef>
void CreateCopy(b2World& world, JointDef& def, const b2Joint& source, b2Body* a, b2Body* b) {
    def.bodyA = a;
    def.bodyB = b;
    def.collideConnected = source.GetCollideConnected();
    world.CreateJoint(&def);
}

}  // namespace

BareBox2DWorld::BareBox2DWorld(PhysicsWorld2D& engine)
    : m_engine(engine),
      m_world(engine.World().GetGravity()),
      m_filter(std::make_unique<TableFilter>()),
      m_velocityIterations(engine.GetVelocityIterations()),
      m_positionIterations(engine.GetPositionIterations()) {
    const b2World& source = engine.World();
    m_world.SetAllowSleeping(source.GetAllowSleeping());
    m_world.SetWarmStarting(source.GetWarmStarting());
    m_world.SetContinuousPhysics(source.GetContinuousPhysics());
    m_world.SetSubStepping(source.GetSubStepping());
    m_world.SetAutoClearForces(source.GetAutoClearForces());
    // Bodies come first because CopyJoints looks up the copies by engine body, and the table needs
    // the fixture list that CopyBodies fills.
    CopyBodies();
    CopyJoints();
    m_filter->fixtures = m_engineFixtures.size();
    FillFilterTable(m_filter->bits);
    m_world.SetContactFilter(m_filter.get());
    // The first baseline: the first recorded frame is compared with the state that was just
    // copied.
    Snapshot(source, m_after);
}

// Stops the engine from calling a destroyed observer. The engine is held by reference, so it must
// outlive this object.
BareBox2DWorld::~BareBox2DWorld() { m_engine.SetStepObserver(nullptr); }

BareBox2DWorld::BodyState BareBox2DWorld::Read(const b2Body& body) {
    BodyState s;
    s.position = body.GetPosition();
    s.angle = body.GetAngle();
    s.velocity = body.GetLinearVelocity();
    s.angularVelocity = body.GetAngularVelocity();
    s.linearDamping = body.GetLinearDamping();
    s.awake = body.IsAwake();
    s.enabled = body.IsEnabled();
    return s;
}

std::vector<const b2Fixture*> BareBox2DWorld::OldestFirst(const b2Body& body) {
    std::vector<const b2Fixture*> fixtures;
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
    std::reverse(fixtures.begin(), fixtures.end());
    return fixtures;
}

void BareBox2DWorld::CopyBodies() {
    // Box2D lists bodies and fixtures newest first: made oldest first, the copy lists them alike.
    for (const b2Body* b = m_engine.World().GetBodyList(); b; b = b->GetNext()) m_engineBodies.push_back(b);
    std::reverse(m_engineBodies.begin(), m_engineBodies.end());
    for (const b2Body* source : m_engineBodies) {
        b2BodyDef def;
        def.type = source->GetType();
        def.position = source->GetPosition();
        def.angle = source->GetAngle();
        def.linearDamping = source->GetLinearDamping();
        def.angularDamping = source->GetAngularDamping();
        def.allowSleep = source->IsSleepingAllowed();
        def.awake = source->IsAwake();
        def.fixedRotation = source->IsFixedRotation();
        def.bullet = source->IsBullet();
        def.enabled = source->IsEnabled();
        def.gravityScale = source->GetGravityScale();
        b2Body* copy = m_world.CreateBody(&def);
        for (const b2Fixture* f : OldestFirst(*source)) {
            b2FixtureDef fd;
            // CreateFixture clones the shape, so the copy does not share the engine's.
            fd.shape = f->GetShape();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.restitutionThreshold = f->GetRestitutionThreshold();
            fd.density = f->GetDensity();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            // The copy's user data is an index into m_engineFixtures, while the engine's own
            // fixtures hold a Collider2D pointer there. The index is taken before the push, so the
            // first fixture gets 0.
            fd.userData.pointer = m_engineFixtures.size();
            m_engineFixtures.push_back(f);
            copy->CreateFixture(&fd);
        }
        // Replaces the mass that Box2D worked out from the densities, in case the engine set its
        // own. Box2D ignores SetMassData on bodies that are not dynamic.
        if (source->GetType() == b2_dynamicBody) {
            b2MassData mass;
            source->GetMassData(&mass);
            copy->SetMassData(&mass);
        }
        // After the mass: Box2D moves the velocity with the centre of mass as fixtures arrive.
        copy->SetLinearVelocity(source->GetLinearVelocity());
        copy->SetAngularVelocity(source->GetAngularVelocity());
        m_bodies.push_back(copy);
    }
    // Bodies are read in the engine's list order (newest first) from now on.
    std::reverse(m_engineBodies.begin(), m_engineBodies.end());
    // Both lists are reversed together, so index i still names the same body in each.
    // m_engineFixtures is not reversed and stays in creation order, oldest body first.
    std::reverse(m_bodies.begin(), m_bodies.end());
}

void BareBox2DWorld::CopyJoints() {
    std::unordered_map<const b2Body*, b2Body*> copyOf;
    for (size_t i = 0; i < m_engineBodies.size(); ++i) copyOf[m_engineBodies[i]] = m_bodies[i];
    std::vector<const b2Joint*> joints;
    for (const b2Joint* j = m_engine.World().GetJointList(); j; j = j->GetNext()) joints.push_back(j);
    // Joints are also made oldest first, so the copy's joint list has the engine's order, which
    // affects the order in which the solver visits them.
    std::reverse(joints.begin(), joints.end());
    m_engineJoints = int(joints.size());
    for (const b2Joint* joint : joints) {
        b2Body* a = copyOf.at(const_cast<b2Joint*>(joint)->GetBodyA());
        b2Body* b = copyOf.at(const_cast<b2Joint*>(joint)->GetBodyB());
        switch (joint->GetType()) {
            case e_revoluteJoint: {
                auto* j = static_cast<const b2RevoluteJoint*>(joint);
                b2RevoluteJointDef def;
                def.localAnchorA = j->GetLocalAnchorA();
                def.localAnchorB = j->GetLocalAnchorB();
                def.referenceAngle = j->GetReferenceAngle();
                def.enableLimit = j->IsLimitEnabled();
                def.lowerAngle = j->GetLowerLimit();
                def.upperAngle = j->GetUpperLimit();
                def.enableMotor = j->IsMotorEnabled();
                def.motorSpeed = j->GetMotorSpeed();
                def.maxMotorTorque = j->GetMaxMotorTorque();
                CreateCopy(m_world, def, *joint, a, b);
                break;
            }
            case e_distanceJoint: {
                auto* j = static_cast<const b2DistanceJoint*>(joint);
                b2DistanceJointDef def;
                def.localAnchorA = j->GetLocalAnchorA();
                def.localAnchorB = j->GetLocalAnchorB();
                def.length = j->GetLength();
                def.minLength = j->GetMinLength();
                def.maxLength = j->GetMaxLength();
                def.stiffness = j->GetStiffness();
                def.damping = j->GetDamping();
                CreateCopy(m_world, def, *joint, a, b);
                break;
            }
            case e_mouseJoint: {
                auto* j = static_cast<const b2MouseJoint*>(joint);
                b2MouseJointDef def;
                def.target = j->GetTarget();
                def.maxForce = j->GetMaxForce();
                def.stiffness = j->GetStiffness();
                def.damping = j->GetDamping();
                CreateCopy(m_world, def, *joint, a, b);
                break;
            }
            // The joint is left out, and the noted problem tells the caller that the two worlds
            // are not comparable.
            default: Fail("the engine's world has a joint of a kind the copy does not make"); break;
        }
    }
}

// Asks the engine about every ordered pair, so the cost grows with the square of the fixture
// count. The size rounds up to whole words: 10 fixtures need 100 bits, so (100 + 63) / 64 = 2
// words. A fixture without a collider leaves its bits at 0, meaning no collision.
void BareBox2DWorld::FillFilterTable(std::vector<uint64_t>& bits) const {
    size_t n = m_engineFixtures.size();
    bits.assign((n * n + 63) / 64, 0);
    for (size_t i = 0; i < n; ++i) {
        auto* a = reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(m_engineFixtures[i])->GetUserData().pointer);
        for (size_t j = 0; j < n; ++j) {
            auto* b = reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(m_engineFixtures[j])->GetUserData().pointer);
            // What the engine's filter answers (its b2ContactFilter asks the same question).
            if (a && b && m_engine.ShouldCollide(*a, *b)) bits[(i * n + j) >> 6] |= uint64_t(1) << ((i * n + j) & 63);
        }
    }
}

int BareBox2DWorld::FilterMismatches() const {
    if (!m_problem.empty()) return -1;
    // The fixtures must still be the copied ones (a rebuilt collider has new fixtures).
    std::vector<const b2Fixture*> fixtures;
    // Walks the bodies backwards, from oldest to newest, to rebuild the order in which CopyBodies
    // filled m_engineFixtures.
    for (auto it = m_engineBodies.rbegin(); it != m_engineBodies.rend(); ++it) {
        std::vector<const b2Fixture*> own = OldestFirst(**it);
        fixtures.insert(fixtures.end(), own.begin(), own.end());
    }
    if (fixtures != m_engineFixtures) return -1;
    std::vector<uint64_t> now;
    FillFilterTable(now);
    int mismatches = 0;
    // XOR leaves a 1 where the old and new answers differ. Pairs are ordered, so a change that
    // holds both ways round counts as two.
    for (size_t i = 0; i < now.size(); ++i) mismatches += __builtin_popcountll(now[i] ^ m_filter->bits[i]);
    return mismatches;
}

void BareBox2DWorld::Snapshot(const b2World& world, std::vector<BodyState>& into) {
    into.resize(m_engineBodies.size());
    size_t i = 0;
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext(), ++i) {
        // The pointer is compared before the body is read, so a body that was not copied ends the
        // walk and the check below reports it.
        if (i >= m_engineBodies.size() || b != m_engineBodies[i]) break;
        into[i] = Read(*b);
    }
    if (i != m_engineBodies.size() || world.GetBodyCount() != int(i) || world.GetJointCount() != m_engineJoints)
        Fail("the engine's world gained or lost bodies or joints while measured");
}

void BareBox2DWorld::BeforeStep(const b2World& world) {
    // Counted even after a problem, so that RecordFrame can still tell how many steps the frame
    // made.
    ++m_stepsSinceRecord;
    if (m_problem.empty()) Snapshot(world, m_before);
}

void BareBox2DWorld::AfterStep(const b2World& world) {
    if (m_problem.empty()) Snapshot(world, m_afterNext);
}

void BareBox2DWorld::RecordFrame() {
    // Reads and resets the step count. With no step the snapshots would be stale, and with two the
    // second would have overwritten the first, hiding the changes between them.
    if (std::exchange(m_stepsSinceRecord, 0) != 1) Fail("an engine frame did not make exactly one physics step");
    // Equal indices mean that Step has used up the queue. Going back to 0 lets later frames reuse
    // the inner lists and their capacity; the queue grows only while the copy lags behind.
    if (m_recorded == m_replayed) m_recorded = m_replayed = 0;  // reuse the lists from the start
    if (m_recorded == m_queue.size()) m_queue.emplace_back();
    std::vector<Change>& changes = m_queue[m_recorded++];
    changes.clear();
    // The frame stays queued with an empty list, so Step still finds one entry per recorded frame.
    if (!m_problem.empty()) return;
    for (size_t i = 0; i < m_before.size(); ++i) {
        const BodyState& was = m_after[i];
        const BodyState& now = m_before[i];
        uint8_t kinds = 0;
        if (was.enabled != now.enabled) kinds |= ENABLED;
        // Exact comparison is intended: both values are read from the same body, and an untouched
        // body keeps the same numbers between steps.
        if (was.position != now.position || was.angle != now.angle) kinds |= PLACED;
        if (was.velocity != now.velocity) kinds |= VELOCITY;
        if (was.angularVelocity != now.angularVelocity) kinds |= ANGULAR_VELOCITY;
        if (was.linearDamping != now.linearDamping) kinds |= DAMPING;
        if (was.awake != now.awake) kinds |= AWAKE;
        if (kinds) changes.push_back({m_bodies[i], kinds, now});
    }
    // The state after this step becomes the baseline for the next frame. This must follow the
    // comparison, which still needs the old one; the swapped-out buffer is overwritten by the next
    // AfterStep.
    m_after.swap(m_afterNext);
}

// The order matters: placing a body or giving it a velocity other than zero wakes it, so the
// recorded sleep state is set last. For kinds = 34 (PLACED and AWAKE) the body is moved and woken,
// then set to the state the engine's body had before its step.
void BareBox2DWorld::Apply(const Change& c) {
    b2Body& body = *c.body;
    if (c.kinds & ENABLED) body.SetEnabled(c.now.enabled);
    if (c.kinds & PLACED) {
        body.SetTransform(c.now.position, c.now.angle);
        // A body put somewhere is woken, and so is what hangs from a moved anchor, or it would
        // fall asleep where the engine's keeps moving.
        body.SetAwake(true);
        // Box2D does not wake jointed bodies when a static body is moved by SetTransform, so the
        // joint edges are walked here.
        if (body.GetType() == b2_staticBody)
            for (b2JointEdge* e = body.GetJointList(); e; e = e->next) e->other->SetAwake(true);
    }
    if (c.kinds & VELOCITY) body.SetLinearVelocity(c.now.velocity);
    if (c.kinds & ANGULAR_VELOCITY) body.SetAngularVelocity(c.now.angularVelocity);
    if (c.kinds & DAMPING) body.SetLinearDamping(c.now.linearDamping);
    if (c.kinds & AWAKE) body.SetAwake(c.now.awake);
}

void BareBox2DWorld::Step(float dt) {
    m_changesLastStep = 0;
    // With nothing queued the copy still steps, but without changes, and the problem is noted.
    if (m_replayed == m_recorded) {
        Fail("the copy stepped past the engine's recorded frames");
    } else {
        const std::vector<Change>& changes = m_queue[m_replayed++];
        for (const Change& c : changes) Apply(c);
        m_changesLastStep = int(changes.size());
    }
    m_world.Step(dt, m_velocityIterations, m_positionIterations);
}

void BareBox2DWorld::Fail(std::string problem) {
    // Keeps the first problem, since later ones may only follow from it.
    if (m_problem.empty()) m_problem = std::move(problem);
}

}  // namespace Bench
