#include "platform/physics/PhysicsWorld2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <box2d/box2d.h>

#include "platform/assets/Assets.h"
#include "platform/physics/internal/B2Convert.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/ContactPairTable.h"
#include "platform/physics/Joint2D.h"
#include "platform/physics/Rigidbody2D.h"

namespace Engine {

namespace {
// Room set aside in both record lists, so a step with fewer contact changes than this does not
// allocate.
constexpr size_t RECORD_RESERVE = 512;
constexpr size_t TOUCHING_PAIRS_PER_COLLIDER = 2;
// Widens the box used to clip rays, so rounding does not cut a ray off just before a surface on
// the edge of the scene.
constexpr float WORLD_BOUNDS_MARGIN = 1.0f;

// Gives null for a fixture without an owner, which is why callers test the result.
Collider2D* ColliderOf(const b2Fixture* fixture) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

Joint2D* JointOf(const b2Joint* joint) {
    return reinterpret_cast<Joint2D*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}
}  // namespace

// Box2D's callbacks. They only read and record: no body, fixture or joint is made or destroyed here.
struct PhysicsWorld2D::Callbacks final : b2ContactFilter, b2ContactListener, b2DestructionListener {
    explicit Callbacks(PhysicsWorld2D& w) : world(w) {}

    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
        Collider2D* a = ColliderOf(fixtureA);
        Collider2D* b = ColliderOf(fixtureB);
        // A fixture without an owner collides with nothing.
        return a && b && world.ShouldCollide(*a, *b);
    }
    void BeginContact(b2Contact* contact) override { world.RecordContact(contact, true); }
    void EndContact(b2Contact* contact) override { world.RecordContact(contact, false); }
    // Box2D drops joints and fixtures of a body it destroys; their owners just forget them.
    void SayGoodbye(b2Joint* joint) override {
        if (Joint2D* owner = JointOf(joint)) owner->OnJointLost();
    }
    void SayGoodbye(b2Fixture* fixture) override {
        if (Collider2D* owner = ColliderOf(fixture)) owner->OnFixtureLost(fixture);
    }

    PhysicsWorld2D& world;
};

PhysicsWorld2D::PhysicsWorld2D(Runtime& runtime)
    : RuntimeSystem(SystemSlot::FixedStep),
      m_runtime(runtime),
      m_callbacks(std::make_unique<Callbacks>(*this)),
      m_world(std::make_unique<b2World>(b2Vec2(0, DEFAULT_GRAVITY_Y))),
      m_pairs(std::make_unique<ContactPairTable>()),
      m_ignoreLookup(std::make_unique<ContactPairTable>()) {
    m_world->SetContactFilter(m_callbacks.get());
    m_world->SetContactListener(m_callbacks.get());
    m_world->SetDestructionListener(m_callbacks.get());
    b2BodyDef ground;
    m_ground = m_world->CreateBody(&ground);
    m_layerMatrix.fill(0xFFFFFFFFu);
    if (Assets* assets = runtime.FindStatic<Assets>()) m_layerMatrix = assets->Project().collisionMatrix;
    m_recording.reserve(RECORD_RESERVE);
    m_delivering.reserve(RECORD_RESERVE);
}

PhysicsWorld2D::~PhysicsWorld2D() {
    // Components that outlive the world (none normally: objects go before the runtime's
    // statics) must not reach into it afterwards.
    m_world->SetContactListener(nullptr);
    m_world->SetDestructionListener(nullptr);
    m_world->SetContactFilter(nullptr);
    for (Rigidbody2D* body : m_bodies) body->OnWorldDestroyed();
    for (Collider2D* collider : m_colliders) collider->OnWorldDestroyed();
    for (Joint2D* joint : m_joints) joint->OnWorldDestroyed();
    m_recording.clear();
    m_delivering.clear();
    m_world.reset();
}

// ---------------------------------------------------------------- settings

Vec2 PhysicsWorld2D::GetGravity() const { return FromB2(m_world->GetGravity()); }

void PhysicsWorld2D::SetGravity(Vec2 gravity) {
    m_world->SetGravity(ToB2(gravity));
    // Box2D does not apply gravity to sleeping bodies, so a resting pile would ignore the change
    // until something touched it.
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void PhysicsWorld2D::SetIterations(int velocityIterations, int positionIterations) {
    // At least one iteration of each kind, so zero or negative settings cannot switch the solver
    // off.
    m_velocityIterations = std::max(1, velocityIterations);
    m_positionIterations = std::max(1, positionIterations);
}

void PhysicsWorld2D::SetLayerCollisionMatrix(const std::array<uint32_t, 32>& matrix) {
    // Stops OnSceneLoaded from putting the project's matrix back over a choice made by code. The
    // matrix is taken as given and should be symmetric, since ShouldCollide reads just one of the
    // two rows.
    m_matrixChangedByCode = true;
    m_layerMatrix = matrix;
    RefilterAll();
}

bool PhysicsWorld2D::GetIgnoreLayerCollision(int layerA, int layerB) const {
    // The mask keeps indices within 0 to 31, so layer 33 is treated as layer 1.
    return ((m_layerMatrix[size_t(layerA & 31)] >> (layerB & 31)) & 1u) == 0;
}

void PhysicsWorld2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    m_matrixChangedByCode = true;
    size_t a = size_t(layerA & 31), b = size_t(layerB & 31);
    if (ignore) {
        // Both rows change, because ShouldCollide reads the row of whichever collider comes first.
        // Ignoring layers 3 and 5 clears bit 5 of row 3 and bit 3 of row 5.
        m_layerMatrix[a] &= ~(1u << b);
        m_layerMatrix[b] &= ~(1u << a);
    } else {
        m_layerMatrix[a] |= 1u << b;
        m_layerMatrix[b] |= 1u << a;
    }
    RefilterAll();
}

// An ignored pair is kept in three places that must change together: the sorted key list, the
// lookup table and a count on each collider. Repeating a call that changes nothing returns early,
// so the counts cannot drift.
void PhysicsWorld2D::IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore) {
    if (&a == &b) return;
    // A collider gets its id when it first joins the world; give one now if needed.
    for (Collider2D* c : {&a, &b}) {
        if (c->m_id == 0) c->m_id = NextColliderId();
    }
    uint64_t key = ContactPairTable::Key(a.m_id, b.m_id);
    // The search gives both the answer and the insertion point that keeps the list sorted.
    auto it = std::lower_bound(m_ignorePairs.begin(), m_ignorePairs.end(), key);
    bool present = it != m_ignorePairs.end() && *it == key;
    if (ignore && !present) {
        m_ignorePairs.insert(it, key);
        m_ignoreLookup->Increment(key);
        ++a.m_ignoreCount;
        ++b.m_ignoreCount;
    } else if (!ignore && present) {
        m_ignorePairs.erase(it);
        m_ignoreLookup->Decrement(key);
        --a.m_ignoreCount;
        --b.m_ignoreCount;
    } else {
        return;
    }
    // Contacts that already exist were filtered under the old rule, so both colliders are filtered
    // again.
    Refilter(a);
    Refilter(b);
}

bool PhysicsWorld2D::GetIgnoreCollision(const Collider2D& a, const Collider2D& b) const {
    // A pair raises the count on both sides, so a zero on either one settles the answer without a
    // table lookup. Box2D's filter comes through here often.
    if (a.m_ignoreCount <= 0 || b.m_ignoreCount <= 0) return false;
    return m_ignoreLookup->Count(ContactPairTable::Key(a.m_id, b.m_id)) > 0;
}

bool PhysicsWorld2D::ShouldCollide(const Collider2D& a, const Collider2D& b) const {
    if (&a == &b) return false;
    // Colliders that share a body form one rigid shape and must not push against each other.
    if (a.m_body && a.m_body == b.m_body) return false;
    // Uses the layer cached in the collider, which Refilter and PullTransforms keep current, so
    // filtering during a step does not have to ask the game object.
    if (((m_layerMatrix[size_t(a.m_layer & 31)] >> (b.m_layer & 31)) & 1u) == 0) return false;
    return !GetIgnoreCollision(a, b);
}

void PhysicsWorld2D::Refilter(Collider2D& collider) {
    // The cached layer is renewed first, because Box2D's later filter calls read it. Refilter on a
    // fixture marks its contacts to be checked again and lets new pairs form at the next step.
    collider.m_layer = collider.GetGameObject().GetLayer();
    for (b2Fixture* f : collider.m_fixtures) f->Refilter();
}

void PhysicsWorld2D::RefilterAll() {
    for (Collider2D* c : m_colliders) Refilter(*c);
}

// ---------------------------------------------------------------- registration

b2Body* PhysicsWorld2D::CreateBody(Rigidbody2D& owner) {
    Transform& t = owner.GetTransform();
    b2BodyDef def;
    switch (owner.m_bodyType) {
        case RigidbodyType2D::Dynamic: def.type = b2_dynamicBody; break;
        case RigidbodyType2D::Kinematic: def.type = b2_kinematicBody; break;
        case RigidbodyType2D::Static: def.type = b2_staticBody; break;
    }
    // The z coordinate is dropped here; Box2D sees just the x and y of the transform and its turn
    // about z.
    def.position = ToB2(t.GetPosition().XY());
    def.angle = AngleAboutZ(t.GetRotation());
    def.linearDamping = owner.m_linearDrag;
    def.angularDamping = owner.m_angularDrag;
    def.gravityScale = owner.m_gravityScale;
    def.fixedRotation = owner.m_freezeRotation;
    // Box2D already stops fast dynamic bodies from passing through static ones; the bullet flag
    // extends this to other moving bodies, at extra cost.
    def.bullet = owner.m_collisionDetection == CollisionDetectionMode2D::Continuous;
    def.enabled = owner.WantsEnabledBody();
    def.userData.pointer = reinterpret_cast<uintptr_t>(&owner);
    return m_world->CreateBody(&def);
}

b2Body* PhysicsWorld2D::CreateStaticBody(Vec2 position, float angle) {
    // A body definition is static unless told otherwise. The angle is in radians, and the body
    // carries no user data.
    b2BodyDef def;
    def.position = ToB2(position);
    def.angle = angle;
    return m_world->CreateBody(&def);
}

void PhysicsWorld2D::DestroyBody(b2Body* body) {
    // The ground body is refused because joints tied to the world depend on it.
    if (body && body != m_ground) m_world->DestroyBody(body);
}

void PhysicsWorld2D::AddRigidbody(Rigidbody2D& body) {
    // The index also serves as the registered flag, so adding twice has no effect.
    if (body.m_worldIndex >= 0) return;
    body.m_worldIndex = int(m_bodies.size());
    m_bodies.push_back(&body);
}

void PhysicsWorld2D::RemoveRigidbody(Rigidbody2D& body) {
    if (body.m_worldIndex < 0) return;
    // Keeps the order (parents before children) of the rest.
    m_bodies.erase(m_bodies.begin() + body.m_worldIndex);
    // Bodies behind the gap have moved down by one, and a stale index would make a later removal
    // erase the wrong body.
    for (size_t i = size_t(body.m_worldIndex); i < m_bodies.size(); ++i) m_bodies[i]->m_worldIndex = int(i);
    body.m_worldIndex = -1;
}

void PhysicsWorld2D::AddCollider(Collider2D& collider) {
    if (collider.m_worldIndex >= 0) return;
    collider.m_worldIndex = int(m_colliders.size());
    m_colliders.push_back(&collider);
    // Sized with the scene rather than when a pile of bodies first touches, inside a step.
    m_pairs->Reserve(TOUCHING_PAIRS_PER_COLLIDER * m_colliders.size());
}

void PhysicsWorld2D::RemoveCollider(Collider2D& collider) {
    if (collider.m_worldIndex < 0) return;
    // Order is kept here too: the start-inside test in Raycast and ties in GetRayIntersection go
    // to the collider that comes first.
    m_colliders.erase(m_colliders.begin() + collider.m_worldIndex);
    for (size_t i = size_t(collider.m_worldIndex); i < m_colliders.size(); ++i) m_colliders[i]->m_worldIndex = int(i);
    collider.m_worldIndex = -1;
}

// Removes the ignored pairs that name this collider and lowers the count on their registered
// partners, so no key is left behind for an id that is going away.
void PhysicsWorld2D::ForgetCollider(Collider2D& collider) {
    if (collider.m_ignoreCount <= 0) return;
    uint32_t id = collider.m_id;
    // A key holds two 32-bit ids, one in each half. For id 3, a key with halves 3 and 7 matches,
    // and the partner found below is 7.
    auto names = [id](uint64_t key) { return uint32_t(key >> 32) == id || uint32_t(key) == id; };
    for (uint64_t key : m_ignorePairs) {
        if (!names(key)) continue;
        m_ignoreLookup->Decrement(key);
        uint32_t partner = uint32_t(key >> 32) == id ? uint32_t(key) : uint32_t(key >> 32);
        for (Collider2D* c : m_colliders)
            if (c->m_id == partner) --c->m_ignoreCount;
    }
    // Erased after the loop, which still reads these keys to find the partners.
    std::erase_if(m_ignorePairs, names);
    collider.m_ignoreCount = 0;
}

void PhysicsWorld2D::AddJoint(Joint2D& joint) { m_joints.push_back(&joint); }

void PhysicsWorld2D::RemoveJoint(Joint2D& joint) {
    std::erase(m_joints, &joint);
    // Entries are blanked, not erased, so the index loop in FlushPending keeps its place if a
    // joint is removed while it runs.
    for (auto& pending : m_pendingJoints)
        if (pending.Raw() == &joint) pending.Reset();
}

// The queue holds Refs, so a joint that is gone by the time of the flush reads as null and is
// skipped.
void PhysicsWorld2D::QueueJoint(Joint2D& joint) { m_pendingJoints.emplace_back(&joint); }

void PhysicsWorld2D::QueueCollider(Collider2D& collider) { m_pendingColliders.emplace_back(&collider); }

b2Joint* PhysicsWorld2D::CreateJoint(const b2JointDef& def, Joint2D& owner) {
    b2JointDef& writable = const_cast<b2JointDef&>(def);
    // The owner is written into the caller's definition so that SayGoodbye can find the component
    // later. The object passed in must therefore not itself be const.
    writable.userData.pointer = reinterpret_cast<uintptr_t>(&owner);
    return m_world->CreateJoint(&def);
}

void PhysicsWorld2D::DestroyJoint(b2Joint* joint) {
    if (joint) m_world->DestroyJoint(joint);
}

void PhysicsWorld2D::ReattachColliders(GameObject& root) {
    for (Collider2D* c : root.GetComponentsInChildren<Collider2D>()) {
        // Colliders not built yet are skipped, as there are no fixtures to move. The others are
        // rebuilt just when the search finds a different body from the one they hang on.
        if (!c->m_built || c->m_dying) continue;
        if (c->FindRigidbody() != c->m_attachedRigidbody) c->Build();
    }
}

// ---------------------------------------------------------------- stepping

void PhysicsWorld2D::OnFixedStep(float fixedDelta) { Simulate(fixedDelta); }

void PhysicsWorld2D::OnSceneLoaded(int, const std::string&) {
    // The world may have been made before the project settings were read.
    if (Assets* assets = m_runtime.FindStatic<Assets>(); assets && !m_matrixChangedByCode &&
                                                         assets->Project().collisionMatrix != m_layerMatrix) {
        m_layerMatrix = assets->Project().collisionMatrix;
        RefilterAll();
    }
    // Records about objects of the unloaded scene can no longer be delivered.
    std::erase_if(m_recording, [](const ContactRecord& r) { return !r.a || !r.b; });
}

void PhysicsWorld2D::Simulate(float dt) {
    // The flag refuses a nested step, for example from a step observer. A dt of zero or less does
    // nothing, so queued work stays queued.
    if (m_stepping || dt <= 0) return;
    // Must come before the flush: a joint's anchors are computed from an object's transform and
    // its body together, and a body still at its old pose would give a wrong local anchor.
    PullTransforms();
    FlushPending();
    for (Rigidbody2D* body : m_bodies) body->BeginMove(dt);
    m_stepping = true;
    if (m_stepObserver) m_stepObserver->BeforeStep(*m_world);
    m_world->Step(dt, m_velocityIterations, m_positionIterations);
    if (m_stepObserver) m_stepObserver->AfterStep(*m_world);
    m_stepping = false;
    m_lastStepMs = m_world->GetProfile().step;
    for (Rigidbody2D* body : m_bodies) body->EndMove();
    PushTransforms();
    // Comes last, so callbacks see the transforms of the finished step and may create or destroy
    // physics objects, the Box2D world no longer being locked.
    Dispatch();
}

// The first two stages of a step without the step itself. Ray and overlap queries do just the
// second, so an object moved by code needs this call for Box2D to find it at its new place before
// the next step.
void PhysicsWorld2D::SyncTransforms() {
    PullTransforms();
    FlushPending();
}

void PhysicsWorld2D::FlushPending() {
    if (!m_pendingColliders.empty()) {
        // Walks by index because a build may queue more entries and move the vector's storage;
        // entries added meanwhile are handled in the same pass.
        for (size_t i = 0; i < m_pendingColliders.size(); ++i) {
            Collider2D* c = m_pendingColliders[i].Get();
            // A collider queued twice is built once, since the second entry finds it built.
            if (c && !c->m_dying && !c->m_built && c->IsActiveAndEnabled()) c->Build();
        }
        m_pendingColliders.clear();
    }
    if (!m_pendingJoints.empty()) {
        for (size_t i = 0; i < m_pendingJoints.size(); ++i) {
            Joint2D* j = m_pendingJoints[i].Get();
            if (!j) continue;
            // Cleared even when the joint is inactive and not built. If it stayed set,
            // RequestRebuild would ignore the request made on the next enable.
            j->m_rebuildQueued = false;
            if (!j->m_dying && j->IsActiveAndEnabled()) j->Build();
        }
        m_pendingJoints.clear();
    }
}

void PhysicsWorld2D::PullTransforms() {
    for (Rigidbody2D* body : m_bodies) body->PullTransform();
    for (Collider2D* c : m_colliders) {
        if (!c->m_built) continue;
        // A collider with a body of its own has no Rigidbody2D to move it, so it follows its
        // transform here.
        if (c->m_ownBody) c->PullTransform();
        // Layer changes are noticed by comparing with the cached value, so one made between steps
        // takes effect at the next pull.
        if (c->m_layer != c->GetGameObject().GetLayer()) Refilter(*c);
    }
}

void PhysicsWorld2D::PushTransforms() {
    // Parents before children, so a child body's world pose is written last. The order only
    // changes when bodies are added or objects re-parented: an insertion sort is linear then.
    for (Rigidbody2D* body : m_bodies) body->m_depth = body->GetTransform().Depth();
    // The strict comparison below keeps bodies of equal depth in their order. Depths 0, 2, 1, 1
    // become 0, 1, 1, 2: both ones move in front of the two and stay in sequence.
    for (size_t i = 1; i < m_bodies.size(); ++i) {
        Rigidbody2D* moving = m_bodies[i];
        size_t j = i;
        while (j > 0 && m_bodies[j - 1]->m_depth > moving->m_depth) {
            m_bodies[j] = m_bodies[j - 1];
            --j;
        }
        m_bodies[j] = moving;
    }
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        // The sort may have moved bodies, so indices are written again, or RemoveRigidbody would
        // erase the wrong one.
        m_bodies[i]->m_worldIndex = int(i);
        m_bodies[i]->PushTransform();
    }
}

// ---------------------------------------------------------------- contacts

void PhysicsWorld2D::RecordContact(b2Contact* contact, bool begin) {
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (!a || !b) return;
    // Colliders can have several fixtures, so touching fixtures are counted per pair and just the
    // first and last are reported. For a two-fixture body landing on a floor the count goes 1, 2
    // and gives one enter; on leaving it goes 1, 0 and gives one exit.
    uint64_t key = ContactPairTable::Key(a->m_id, b->m_id);
    if (begin) {
        if (m_pairs->Increment(key) != 1) return;
    } else {
        // An end without a counted begin is dropped, which keeps the count from going below zero.
        if (m_pairs->Count(key) == 0 || m_pairs->Decrement(key) != 0) return;
    }
    ContactRecord& r = m_recording.emplace_back();
    r.a.Reset(a);
    r.b.Reset(b);
    // The bodies are noted now, so delivery names those attached at the moment of contact even if
    // a collider is re-attached afterwards.
    r.bodyA.Reset(a->m_attachedRigidbody);
    r.bodyB.Reset(b->m_attachedRigidbody);
    r.begin = begin;
    r.trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    // Exits and triggers carry no points, normal or velocity.
    if (!begin || r.trigger) return;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    r.pointCount = std::clamp(contact->GetManifold()->pointCount, 0, 2);
    r.normal = FromB2(manifold.normal);
    for (int i = 0; i < r.pointCount; ++i) {
        r.points[i] = FromB2(manifold.points[i]);
        r.separations[i] = manifold.separations[i];
    }
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    // Without a contact point, the position of body B stands in as the place to measure velocity.
    b2Vec2 at = r.pointCount > 0 ? manifold.points[0] : bodyB->GetPosition();
    // The velocity of B as seen from A at that point, spin included. A ball B falling at 3 units
    // per second onto a resting floor A gives (0, -3).
    r.relativeVelocity = FromB2(bodyB->GetLinearVelocityFromWorldPoint(at) - bodyA->GetLinearVelocityFromWorldPoint(at));
}

void PhysicsWorld2D::Dispatch() {
    if (m_recording.empty()) return;
    // Records made while delivering (a collider disabled by a callback, ...) wait for the next step.
    m_delivering.swap(m_recording);
    for (size_t i = 0; i < m_delivering.size(); ++i) {
        // The reference stays good during callbacks, because new records go to m_recording and not
        // to this list.
        const ContactRecord& r = m_delivering[i];
        if (!r.a || !r.b) continue;
        Deliver(r, true);
        // Callbacks of the first side may have destroyed either collider, so the second side needs
        // its own check.
        if (!r.a || !r.b) continue;
        Deliver(r, false);
    }
    m_delivering.clear();
}

void PhysicsWorld2D::Deliver(const ContactRecord& r, bool sideA) {
    Collider2D* own = sideA ? r.a.Get() : r.b.Get();
    Collider2D* other = sideA ? r.b.Get() : r.a.Get();
    Rigidbody2D* ownBody = (sideA ? r.bodyA : r.bodyB).Get();
    Rigidbody2D* otherBody = (sideA ? r.bodyB : r.bodyA).Get();
    // An event goes to the collider's object and also to the object of its rigid body when that is
    // a different one, such as a parent. The null slot is skipped below.
    GameObject* targets[2] = {&own->GetGameObject(), nullptr};
    if (ownBody && &ownBody->GetGameObject() != targets[0]) targets[1] = &ownBody->GetGameObject();

    Collision2D collision;
    if (!r.trigger) {
        // Records run from A to B, so side B gets them reversed, and both sides read the normal
        // from own to other and the velocity as other minus own. With floor A and a ball B falling
        // at (0, -3), the floor gets normal (0, 1) and velocity (0, -3), the ball (0, -1) and (0,
        // 3).
        float sign = sideA ? 1.0f : -1.0f;
        collision.m_collider = other;
        collision.m_otherCollider = own;
        collision.m_rigidbody = otherBody;
        collision.m_otherRigidbody = ownBody;
        collision.m_gameObject = &other->GetGameObject();
        collision.m_relativeVelocity = r.relativeVelocity * sign;
        collision.m_contactCount = r.pointCount;
        for (int i = 0; i < r.pointCount; ++i) {
            ContactPoint2D& p = collision.m_contacts[size_t(i)];
            p.point = r.points[i];
            p.normal = r.normal * sign;
            p.separation = r.separations[i];
            p.relativeVelocity = collision.m_relativeVelocity;
            p.collider = other;
            p.otherCollider = own;
        }
    }

    for (GameObject* target : targets) {
        if (!target) continue;
        // A callback can destroy the object being notified; this Ref then turns null and ends the
        // loop before the component list is read again.
        Ref<GameObject> alive(target);
        const auto& components = target->Components();
        // The size is read anew each time because a callback may add or remove components.
        for (size_t k = 0; k < components.size(); ++k) {
            if (!alive || !target->IsActiveInHierarchy()) break;
            // Returns instead of moving to the next target: `other` and the collision data point
            // to these colliders and would dangle.
            if (!r.a || !r.b) return;
            Component* c = components[k].get();
            if (r.trigger) {
                if (r.begin) m_runtime.Invoke(*c, [&] { c->OnTriggerEnter2D(*other); });
                else m_runtime.Invoke(*c, [&] { c->OnTriggerExit2D(*other); });
            } else {
                if (r.begin) m_runtime.Invoke(*c, [&] { c->OnCollisionEnter2D(collision); });
                else m_runtime.Invoke(*c, [&] { c->OnCollisionExit2D(collision); });
            }
        }
    }
}

// ---------------------------------------------------------------- queries

bool PhysicsWorld2D::QueryHits(const Collider2D& c, LayerMask mask) const {
    if (!c.m_built || c.m_fixtures.empty()) return false;
    // Asks the object for its layer instead of using the cached one, so a layer changed a moment
    // ago already counts.
    if (!mask.Contains(c.GetGameObject().GetLayer())) return false;
    return m_queriesHitTriggers || !c.m_isTrigger;
}

namespace {

void PutBox(const b2AABB& box, float* out) {
    out[0] = box.lowerBound.x;
    out[1] = box.lowerBound.y;
    out[2] = box.upperBound.x;
    out[3] = box.upperBound.y;
}

// The boxes that decide whether a static collider's child boxes are still the ones summed up:
// a static body's boxes are only made again from its pose (when it is put somewhere), all of
// them at once.
void StaticBoundsKey(const b2Body& body, const std::vector<b2Fixture*>& fixtures, float* pose, std::vector<float>& ends) {
    const b2Transform& xf = body.GetTransform();
    pose[0] = xf.p.x;
    pose[1] = xf.p.y;
    pose[2] = xf.q.s;
    pose[3] = xf.q.c;
    ends.resize(fixtures.size() * 8);
    for (size_t i = 0; i < fixtures.size(); ++i) {
        const b2Fixture* f = fixtures[i];
        int last = f->GetShape()->GetChildCount() - 1;
        PutBox(f->GetAABB(0), &ends[i * 8]);
        PutBox(f->GetAABB(last), &ends[i * 8 + 4]);
    }
}

}  // namespace

// The union of a collider's fixture child boxes; false when it has none.
bool PhysicsWorld2D::ColliderBounds(Collider2D& c, b2AABB& out) {
    const std::vector<b2Fixture*>& fixtures = c.m_fixtures;
    if (fixtures.empty()) return false;
    Collider2D::StaticBounds& cache = c.m_staticBounds;
    bool cacheable = c.m_body && c.m_body->GetType() == b2_staticBody;
    if (cacheable) {
        float pose[4];
        StaticBoundsKey(*c.m_body, fixtures, pose, m_boundsKeyScratch);
        if (cache.valid && std::memcmp(pose, cache.pose, sizeof pose) == 0 && m_boundsKeyScratch == cache.ends) {
            out.lowerBound.Set(cache.box[0], cache.box[1]);
            out.upperBound.Set(cache.box[2], cache.box[3]);
            return true;
        }
        std::memcpy(cache.pose, pose, sizeof pose);
        cache.ends.swap(m_boundsKeyScratch);
    }
    bool any = false;
    for (b2Fixture* f : fixtures) {
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            const b2AABB& box = f->GetAABB(child);
            if (!any) out = box;
            else out.Combine(box);
            any = true;
        }
    }
    cache.valid = cacheable && any;
    if (cache.valid) PutBox(out, cache.box);
    return any;
}

// Shortens a ray to the part that can meet a fixture: Box2D's ray test loses precision with
// very long rays (a pointer ray of 2^31 units would be off by metres).
bool PhysicsWorld2D::InWorldBounds(Vec2 origin, Vec2 direction, float& distance) {
    b2AABB bounds;
    bounds.lowerBound.SetZero();
    bounds.upperBound.SetZero();
    bool any = false;
    for (Collider2D* c : m_colliders) {
        b2AABB box;
        if (!ColliderBounds(*c, box)) continue;
        if (!any) bounds = box;
        else bounds.Combine(box);
        any = true;
    }
    if (!any) return false;
    float tmin = 0, tmax = distance;
    const float o[2] = {origin.x, origin.y};
    const float d[2] = {direction.x, direction.y};
    const float lo[2] = {bounds.lowerBound.x - WORLD_BOUNDS_MARGIN, bounds.lowerBound.y - WORLD_BOUNDS_MARGIN};
    const float hi[2] = {bounds.upperBound.x + WORLD_BOUNDS_MARGIN, bounds.upperBound.y + WORLD_BOUNDS_MARGIN};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
            continue;
        }
        float t1 = (lo[axis] - o[axis]) / d[axis];
        float t2 = (hi[axis] - o[axis]) / d[axis];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    if (tmax < tmin) return false;
    distance = tmax;
    return true;
}

namespace {
struct RayCollector final : b2RayCastCallback {
    const PhysicsWorld2D* world;
    std::function<bool(Collider2D&)> accept;
    bool all = false;
    struct Hit {
        Collider2D* collider;
        b2Vec2 point, normal;
        float fraction;
    };
    // Hit fractions run from 0 to 1, so a start of 2 loses to the first real hit.
    Hit best{nullptr, {}, {}, 2.0f};
    std::vector<Hit>* hits = nullptr;

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        Collider2D* c = ColliderOf(fixture);
        // Returning -1 tells Box2D to act as if this fixture were not there, so the ray goes on
        // unshortened.
        if (!c || !accept(*c)) return -1.0f;
        if (all) {
            hits->push_back({c, point, normal, fraction});
            // Returning 1 keeps the full ray length, so farther fixtures are reported too.
            return 1.0f;
        }
        if (fraction < best.fraction) best = {c, point, normal, fraction};
        // Shortens the ray to this hit, so Box2D can skip what lies behind it. Fixtures do not
        // come in order of distance, hence the comparison above.
        return fraction;
    }
};
}  // namespace

RaycastHit2D PhysicsWorld2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    RaycastHit2D result;
    Vec2 dir = direction.Normalized();
    // Written as a negation so that a NaN distance is refused along with zero and negative ones.
    if (dir == Vec2{} || !(distance > 0)) return result;
    FlushPending();
    if (m_queriesStartInColliders) {
        // Box2D's ray test reports no hit for a solid shape that contains the start, so this case
        // is looked for first. Distance and fraction stay 0, and the normal faces back along the
        // ray.
        for (Collider2D* c : m_colliders) {
            if (!QueryHits(*c, mask) || !c->OverlapPoint(origin)) continue;
            result.collider = c;
            result.rigidbody = c->GetAttachedRigidbody();
            result.point = origin;
            result.normal = -dir;
            return result;
        }
    }
    float length = distance;
    if (!InWorldBounds(origin, dir, length)) return result;
    RayCollector collector;
    collector.world = this;
    collector.accept = [&](Collider2D& c) { return QueryHits(c, mask); };
    m_world->RayCast(&collector, ToB2(origin), ToB2(origin + dir * length));
    if (!collector.best.collider) return result;
    result.collider = collector.best.collider;
    result.rigidbody = result.collider->GetAttachedRigidbody();
    result.point = FromB2(collector.best.point);
    result.normal = FromB2(collector.best.normal);
    result.distance = collector.best.fraction * length;
    // The fraction refers to the distance asked for, not the clipped length. With distance 100
    // clipped to 26, a Box2D fraction of 0.5 is a hit 13 away and is returned as 0.13.
    result.fraction = std::isinf(distance) ? 0.0f : result.distance / distance;
    return result;
}

int PhysicsWorld2D::RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                               std::vector<RaycastHit2D>& hits) {
    Vec2 dir = direction.Normalized();
    if (dir == Vec2{} || !(distance > 0)) return 0;
    FlushPending();
    float length = distance;
    if (!InWorldBounds(origin, dir, length)) return 0;
    std::vector<RayCollector::Hit> raw;
    RayCollector collector;
    collector.world = this;
    collector.accept = [&](Collider2D& c) { return QueryHits(c, mask); };
    collector.all = true;
    collector.hits = &raw;
    m_world->RayCast(&collector, ToB2(origin), ToB2(origin + dir * length));
    // Box2D reports fixtures in no useful order. After sorting, the first entry of a collider is
    // its nearest, which the duplicate check below depends on.
    std::stable_sort(raw.begin(), raw.end(), [](auto& x, auto& y) { return x.fraction < y.fraction; });
    // Duplicates are looked for from here on, so hits the caller already had in the list neither
    // hide new ones nor add to the count.
    size_t before = hits.size();
    for (auto& h : raw) {
        // One hit per collider: its nearest fixture.
        bool seen = false;
        for (size_t i = before; i < hits.size() && !seen; ++i) seen = hits[i].collider == h.collider;
        if (seen) continue;
        RaycastHit2D out;
        out.collider = h.collider;
        out.rigidbody = h.collider->GetAttachedRigidbody();
        out.point = FromB2(h.point);
        out.normal = FromB2(h.normal);
        out.distance = h.fraction * length;
        out.fraction = std::isinf(distance) ? 0.0f : out.distance / distance;
        hits.push_back(out);
    }
    return int(hits.size() - before);
}

RaycastHit2D PhysicsWorld2D::GetRayIntersection(const Ray& ray, float distance, LayerMask mask) {
    Vec3 d = ray.direction.Normalized();
    // A ray that hardly moves in z does not cross the colliders' planes at a usable distance, so
    // it is cast as a flat 2D ray.
    if (std::fabs(d.z) < 1e-6f) return Raycast(ray.origin.XY(), d.XY(), distance, mask);
    FlushPending();
    RaycastHit2D result;
    float bestT = std::numeric_limits<float>::infinity();
    for (Collider2D* c : m_colliders) {
        if (!QueryHits(*c, mask) || !c->m_hasArea) continue;
        float z = c->GetTransform().GetPosition().z;
        // Distance to the collider's plane, as the direction has unit length. From z = -10 looking
        // along +z, a collider at z = 0 gives t = 10. A negative t lies behind the origin.
        float t = (z - ray.origin.z) / d.z;
        // With equal distances the collider found first stays.
        if (t < 0 || t > distance || t >= bestT) continue;
        Vec2 p = (ray.origin + d * t).XY();
        if (!c->OverlapPoint(p)) continue;
        bestT = t;
        result.collider = c;
        result.point = p;
        result.distance = t;
    }
    if (result.collider) {
        result.rigidbody = result.collider->GetAttachedRigidbody();
        result.fraction = std::isinf(distance) ? 0.0f : result.distance / distance;
    }
    return result;
}

namespace {
struct FixtureQuery final : b2QueryCallback {
    std::function<void(b2Fixture*)> visit;
    bool ReportFixture(b2Fixture* fixture) override {
        visit(fixture);
        // Returning true keeps the query going to the next candidate. Box2D matches bounding boxes
        // here, so the exact test is left to `visit`.
        return true;
    }
};

// Overlap results in the engine's order: nearest to the camera (lowest z) first, then by age.
void SortByDepth(std::vector<Collider2D*>& list, size_t from) {
    // Sorts from `from` onwards, so results the caller had before keep their place.
    std::stable_sort(list.begin() + long(from), list.end(), [](Collider2D* a, Collider2D* b) {
        float za = a->GetTransform().GetPosition().z, zb = b->GetTransform().GetPosition().z;
        return za != zb ? za < zb : a->Id() < b->Id();
    });
}
}  // namespace

int PhysicsWorld2D::OverlapPointAll(Vec2 point, LayerMask mask, std::vector<Collider2D*>& results) {
    FlushPending();
    size_t before = results.size();
    FixtureQuery query;
    b2Vec2 p = ToB2(point);
    query.visit = [&](b2Fixture* f) {
        Collider2D* c = ColliderOf(f);
        if (!c || !QueryHits(*c, mask) || !f->TestPoint(p)) return;
        // A collider with several fixtures over the point is listed once; the search starts at
        // this call's own results.
        if (std::find(results.begin() + long(before), results.end(), c) == results.end()) results.push_back(c);
    };
    b2AABB box;
    // A tiny box just gathers candidates; TestPoint above decides with the exact point.
    box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
    m_world->QueryAABB(&query, box);
    SortByDepth(results, before);
    return int(results.size() - before);
}

Collider2D* PhysicsWorld2D::OverlapPoint(Vec2 point, LayerMask mask) {
    std::vector<Collider2D*> found;
    // The list is sorted, so its front is the collider with the lowest z.
    return OverlapPointAll(point, mask, found) > 0 ? found.front() : nullptr;
}

int PhysicsWorld2D::OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results) {
    FlushPending();
    size_t before = results.size();
    b2CircleShape circle;
    // The centre is put into the shape in world coordinates, which is why the circle is tested
    // with an identity transform. A negative radius counts as zero.
    circle.m_p = ToB2(center);
    circle.m_radius = std::max(radius, 0.0f);
    b2Transform identity;
    identity.SetIdentity();
    FixtureQuery query;
    query.visit = [&](b2Fixture* f) {
        Collider2D* c = ColliderOf(f);
        if (!c || !QueryHits(*c, mask)) return;
        if (!b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) return;
        if (std::find(results.begin() + long(before), results.end(), c) == results.end()) results.push_back(c);
    };
    b2AABB box;
    box.lowerBound = circle.m_p - b2Vec2(circle.m_radius, circle.m_radius);
    box.upperBound = circle.m_p + b2Vec2(circle.m_radius, circle.m_radius);
    m_world->QueryAABB(&query, box);
    SortByDepth(results, before);
    return int(results.size() - before);
}

Collider2D* PhysicsWorld2D::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
    std::vector<Collider2D*> found;
    return OverlapCircleAll(center, radius, mask, found) > 0 ? found.front() : nullptr;
}

ClosestColliderResult PhysicsWorld2D::ClosestCollider(Vec2 point, std::span<Collider2D* const> candidates) {
    ClosestColliderResult best;
    for (Collider2D* c : candidates) {
        if (!c || !c->HasFixtures()) continue;
        Vec2 q = c->ClosestPoint(point);
        float d = (q - point).SqrLength();
        // The first usable candidate must be taken without comparing, as sqrDistance starts at 0
        // and nothing could be smaller.
        if (!best.collider || d < best.sqrDistance) best = {c, q, d};
    }
    return best;
}

// ---------------------------------------------------------------- introspection

int PhysicsWorld2D::BodyCount() const { return m_world->GetBodyCount(); }
int PhysicsWorld2D::JointCount() const { return m_world->GetJointCount(); }
// Includes Box2D contacts whose bounding boxes overlap without the shapes touching, so it can
// exceed the number of touching pairs.
int PhysicsWorld2D::ContactCount() const { return m_world->GetContactCount(); }
int PhysicsWorld2D::TouchingPairCount() const { return int(m_pairs->Size()); }

}  // namespace Engine
