#include "platform/physics/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "platform/physics/internal/B2Convert.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsLimits.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

namespace {
// Keeps the mass above zero, since ApplyMass divides by it to get the inertia per kg.
constexpr float MIN_MASS = 1e-4f;
// Inertia per kg for a body without fixtures that never had any (a 0.5 x 0.5 box).
constexpr float FALLBACK_UNIT_INERTIA = 0.5f * 0.5f / 6.0f;

b2BodyType ToB2Type(RigidbodyType2D type) {
    switch (type) {
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}

// The angle nearest `current` that has the same direction as `target`: keeps a body's winding
// (hinge angles are differences of body angles and must not jump by a turn).
float NearestEquivalentAngle(float current, float target) {
    // The remainder lies within half a turn either way. In degrees, current 350 and target 10 give
    // a delta of 20 and a result of 370, not a jump back to 10.
    float delta = std::remainder(target - current, 2.0f * PI);
    return current + delta;
}
}  // namespace

Rigidbody2D::~Rigidbody2D() {
    // Set before the body goes, so that a collider or joint asking for a body during teardown gets
    // null from EnsureBody instead of a new one.
    m_dying = true;
    DestroyBody();
}

// ---------------------------------------------------------------- lifetime

b2Body* Rigidbody2D::EnsureBody() {
    if (m_body) return m_body;
    if (m_dying) return nullptr;
    if (!m_world) m_world = &GetRuntime().Static<PhysicsWorld2D>();
    // m_body is assigned before the colliders are reattached, so a nested EnsureBody call returns
    // this body at the first test instead of creating a second.
    m_body = m_world->CreateBody(*this);
    m_body->SetLinearVelocity(ToB2(m_pendingVelocity));
    m_body->SetAngularVelocity(m_pendingAngularVelocity * DEG2RAD);
    m_world->AddRigidbody(*this);
    Transform& t = GetTransform();
    // Marks the current transform pose as already exchanged; otherwise the next PullTransform
    // would take it for a move by code.
    RecordSyncedPose(t.GetPosition(), t.GetRotation());
    ApplyMass();
    // Colliders below that sit on another body (a parent's, or their own static one) move here.
    m_world->ReattachColliders(GetGameObject());
    return m_body;
}

void Rigidbody2D::DestroyBody() {
    if (!m_body) return;
    b2Body* body = m_body;
    // Cleared before the world is called, so code reached from there sees no body. It also makes
    // the second call harmless when the destructor follows OnDestroy.
    m_body = nullptr;
    if (!m_world) return;
    m_world->RemoveRigidbody(*this);
    // Box2D drops the fixtures and joints on the body; their owners are told and rebuild later.
    m_world->DestroyBody(body);
}

// Reads the component and hierarchy state directly, whereas RefreshEnabled goes by the flag that
// OnEnable and OnDisable set.
bool Rigidbody2D::WantsEnabledBody() const { return m_simulated && IsEnabled() && GetGameObject().IsActiveInHierarchy(); }

void Rigidbody2D::RefreshEnabled() {
    if (m_body) m_body->SetEnabled(m_simulated && m_hooksActive);
}

void Rigidbody2D::OnEnable() {
    m_hooksActive = true;
    // Creates the body on first use and otherwise keeps the existing one, whose state survived
    // being disabled.
    EnsureBody();
    RefreshEnabled();
}

void Rigidbody2D::OnDisable() {
    m_hooksActive = false;
    RefreshEnabled();
}

void Rigidbody2D::OnWorldDestroyed() {
    m_body = nullptr;
    m_world = nullptr;
    m_worldIndex = -1;
}

void Rigidbody2D::OnDestroy() {
    m_dying = true;
    DestroyBody();
}

// ---------------------------------------------------------------- settings

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (m_bodyType == type) return;
    // Stored before ApplyMass runs, which tests this field and leaves bodies that are not dynamic
    // alone.
    m_bodyType = type;
    if (!m_body) return;
    m_body->SetType(ToB2Type(type));
    // Box2D's SetType recomputes mass from the fixture densities, so an explicit mass has to be
    // put back.
    ApplyMass();
}

void Rigidbody2D::SetSimulated(bool simulated) {
    m_simulated = simulated;
    RefreshEnabled();
}

// Box2D holds no useful mass for static and kinematic bodies, so those report the configured
// value, or 0 when the mass is automatic.
float Rigidbody2D::GetMass() const {
    if (m_body && m_bodyType == RigidbodyType2D::Dynamic) return m_body->GetMass();
    return m_useAutoMass ? 0.0f : m_mass;
}

void Rigidbody2D::SetMass(float mass) {
    m_mass = std::max(mass, MIN_MASS);
    ApplyMass();
}

void Rigidbody2D::SetUseAutoMass(bool autoMass) {
    m_useAutoMass = autoMass;
    // Fixture densities depend on the mode.
    std::vector<Collider2D*> attached;
    // Collected into a separate list first, so rebuilding fixtures cannot disturb a walk over the
    // body's own fixture list. Without a body the list is empty.
    GetAttachedColliders(attached);
    for (Collider2D* c : attached) c->Build();
    ApplyMass();
}

void Rigidbody2D::SetGravityScale(float scale) {
    m_gravityScale = scale;
    if (m_body) m_body->SetGravityScale(scale);
}

void Rigidbody2D::SetLinearDrag(float drag) {
    m_linearDrag = std::max(drag, 0.0f);
    if (m_body) m_body->SetLinearDamping(m_linearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag) {
    m_angularDrag = std::max(drag, 0.0f);
    if (m_body) m_body->SetAngularDamping(m_angularDrag);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) {
    m_freezeRotation = freeze;
    if (!m_body) return;
    m_body->SetFixedRotation(freeze);
    // SetFixedRotation also recomputes the mass data from densities, so the configured mass is
    // applied again.
    ApplyMass();
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode) {
    m_collisionDetection = mode;
    if (m_body) m_body->SetBullet(mode == CollisionDetectionMode2D::Continuous);
}

void Rigidbody2D::SetSharedMaterial(PhysicsMaterial2D* material) {
    m_sharedMaterial = material;
    ApplyMaterialToColliders();
}

void Rigidbody2D::ApplyMaterialToColliders() {
    std::vector<Collider2D*> attached;
    GetAttachedColliders(attached);
    for (Collider2D* c : attached) c->ApplyMaterial();
}

// Has to run after anything that changes the fixtures, the body type or the rotation lock. It
// first lets Box2D derive the mass from the densities, then, unless the mass is automatic,
// rescales that result to m_mass while keeping its centre.
void Rigidbody2D::ApplyMass() {
    if (!m_body || m_bodyType != RigidbodyType2D::Dynamic) return;
    m_body->ResetMassData();  // centre and inertia from the fixtures' densities
    if (m_useAutoMass) return;
    b2MassData data;
    m_body->GetMassData(&data);
    if (m_body->GetFixtureList() && data.mass > 0 && data.I > 0) {
        // Inertia grows in proportion to mass for a fixed shape. Fixtures giving mass 4 and
        // inertia 6 with m_mass 2 yield scale 0.5, inertia 3 and 1.5 per kg.
        float scale = m_mass / data.mass;
        data.I *= scale;
        data.mass = m_mass;
        m_unitInertia = data.I / m_mass;
        m_unitCenter = FromB2(data.center);
    } else {
        // No usable distribution from fixtures: the last one kept per kg is scaled instead. With
        // 1.5 per kg and a mass of 3 the inertia becomes 4.5.
        data.mass = m_mass;
        data.center = ToB2(m_unitCenter);
        data.I = (m_unitInertia > 0 ? m_unitInertia : FALLBACK_UNIT_INERTIA) * m_mass;
    }
    m_body->SetMassData(&data);
}

// ---------------------------------------------------------------- state

Vec2 Rigidbody2D::GetPosition() const {
    if (m_body) return FromB2(m_body->GetPosition());
    return GetTransform().GetPosition().XY();
}

void Rigidbody2D::SetPosition(Vec2 position) {
    Transform& t = GetTransform();
    Vec3 current = t.GetPosition();
    // Only x and y change; the object's depth is kept because the body knows nothing of z.
    t.SetPosition({position.x, position.y, current.z});
    if (!m_body) return;
    m_body->SetTransform(ToB2(position), m_body->GetAngle());
    WakeAndRecordPose();
}

float Rigidbody2D::GetRotation() const {
    if (m_body) return m_body->GetAngle() * RAD2DEG;
    return AngleAboutZ(GetTransform().GetRotation()) * RAD2DEG;
}

void Rigidbody2D::SetRotation(float degrees) {
    Transform& t = GetTransform();
    if (!m_body) {
        t.SetRotation(RotationAboutZ(degrees * DEG2RAD));
        return;
    }
    m_body->SetTransform(m_body->GetPosition(), degrees * DEG2RAD);
    // Taken from the body's own rotation rather than from the argument, the same conversion
    // PushTransform uses, so both paths yield the same quaternion.
    t.SetRotation(RotationAboutZ(m_body->GetTransform().q));
    WakeAndRecordPose();
}

void Rigidbody2D::SetPositionAndRotation(Vec2 position, float degrees) {
    Transform& t = GetTransform();
    Vec3 at{position.x, position.y, t.GetPosition().z};
    if (!m_body) {
        t.SetPositionAndRotation(at, RotationAboutZ(degrees * DEG2RAD));
        return;
    }
    m_body->SetTransform(ToB2(position), degrees * DEG2RAD);
    t.SetPositionAndRotation(at, RotationAboutZ(m_body->GetTransform().q));
    WakeAndRecordPose();
}

void Rigidbody2D::WakeAndRecordPose() {
    m_body->SetAwake(true);
    Transform& t = GetTransform();
    RecordSyncedPose(t.GetPosition(), t.GetRotation());
}

Vec2 Rigidbody2D::GetVelocity() const { return m_body ? FromB2(m_body->GetLinearVelocity()) : m_pendingVelocity; }

void Rigidbody2D::SetVelocity(Vec2 velocity) {
    // EnsureBody applies this value when the body is created; until then the getter returns it.
    m_pendingVelocity = velocity;
    if (m_body) m_body->SetLinearVelocity(ToB2(velocity));
}

float Rigidbody2D::GetAngularVelocity() const {
    return m_body ? m_body->GetAngularVelocity() * RAD2DEG : m_pendingAngularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    m_pendingAngularVelocity = degreesPerSecond;
    if (m_body) m_body->SetAngularVelocity(degreesPerSecond * DEG2RAD);
}

// Box2D reports inertia about the body origin, so the parallel axis term is subtracted. Inertia 5
// with mass 2 and a centre at (1, 0) gives 3.
float Rigidbody2D::GetInertia() const { return m_body ? m_body->GetInertia() - m_body->GetMass() * b2Dot(m_body->GetLocalCenter(), m_body->GetLocalCenter()) : 0.0f; }

Vec2 Rigidbody2D::GetCenterOfMass() const { return m_body ? FromB2(m_body->GetLocalCenter()) : Vec2{}; }

Vec2 Rigidbody2D::GetWorldCenterOfMass() const { return m_body ? FromB2(m_body->GetWorldCenter()) : GetPosition(); }

// ---------------------------------------------------------------- forces

void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
    // Without a body the force is dropped, not stored for later.
    if (!m_body) return;
    if (mode == ForceMode2D::Impulse) m_body->ApplyLinearImpulseToCenter(ToB2(force), true);
    else m_body->ApplyForceToCenter(ToB2(force), true);
}

void Rigidbody2D::AddRelativeForce(Vec2 localForce, ForceMode2D mode) { AddForce(GetRelativeVector(localForce), mode); }

void Rigidbody2D::AddForceAtPosition(Vec2 force, Vec2 worldPosition, ForceMode2D mode) {
    if (!m_body) return;
    if (mode == ForceMode2D::Impulse) m_body->ApplyLinearImpulse(ToB2(force), ToB2(worldPosition), true);
    else m_body->ApplyForce(ToB2(force), ToB2(worldPosition), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!m_body) return;
    if (mode == ForceMode2D::Impulse) m_body->ApplyAngularImpulse(torque, true);
    else m_body->ApplyTorque(torque, true);
}

// Only records the target; BeginMove acts on it. A later call before the step replaces an earlier
// one, and a rotation target is kept independently.
void Rigidbody2D::MovePosition(Vec2 position) {
    m_hasMovePosition = true;
    m_movePosition = position;
}

void Rigidbody2D::MoveRotation(float degrees) {
    m_hasMoveRotation = true;
    m_moveRotation = degrees * DEG2RAD;
}

void Rigidbody2D::BeginMove(float dt) {
    if (!m_body || (!m_hasMovePosition && !m_hasMoveRotation)) return;
    // Reading and clearing together makes each target serve a single step.
    bool movePosition = std::exchange(m_hasMovePosition, false);
    bool moveRotation = std::exchange(m_hasMoveRotation, false);
    // A static body is not carried by velocity, so it is placed directly. m_moving stays false and
    // EndMove then has nothing to restore.
    if (m_bodyType == RigidbodyType2D::Static) {
        if (movePosition) SetPosition(m_movePosition);
        if (moveRotation) SetRotation(m_moveRotation * RAD2DEG);
        return;
    }
    // Both velocities are saved even if only one is overridden, because EndMove restores both.
    m_velocityBeforeMove = FromB2(m_body->GetLinearVelocity());
    m_angularVelocityBeforeMove = m_body->GetAngularVelocity();
    // Velocity that covers the distance in one step: from x 1 to x 3 with dt 0.02 it is 100 units
    // per second. dt must not be zero.
    if (movePosition) m_body->SetLinearVelocity(ToB2((m_movePosition - FromB2(m_body->GetPosition())) / dt));
    if (moveRotation) m_body->SetAngularVelocity((m_moveRotation - m_body->GetAngle()) / dt);
    m_body->SetAwake(true);
    m_moving = true;
}

void Rigidbody2D::EndMove() {
    if (!m_moving) return;
    m_moving = false;
    // The body may have been destroyed since BeginMove; the flag is already cleared, so nothing
    // carries over to a new body.
    if (!m_body) return;
    m_body->SetLinearVelocity(ToB2(m_velocityBeforeMove));
    m_body->SetAngularVelocity(m_angularVelocityBeforeMove);
}

// ---------------------------------------------------------------- queries

bool Rigidbody2D::IsAwake() const { return m_body && m_body->IsAwake(); }

void Rigidbody2D::WakeUp() {
    if (m_body) m_body->SetAwake(true);
}

void Rigidbody2D::Sleep() {
    if (m_body) m_body->SetAwake(false);
}

bool Rigidbody2D::IsTouching(const Collider2D& other) const {
    if (!m_body) return false;
    for (b2ContactEdge* e = m_body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        // Box2D keeps a contact as soon as the bounding boxes overlap, so its existence alone does
        // not mean touching.
        if (!c->IsTouching()) continue;
        auto* a = reinterpret_cast<Collider2D*>(c->GetFixtureA()->GetUserData().pointer);
        auto* b = reinterpret_cast<Collider2D*>(c->GetFixtureB()->GetUserData().pointer);
        // The partner of `other` must belong to this body. If `other` is itself attached here and
        // touches something foreign, the answer stays false.
        if ((a == &other && b && b->GetAttachedRigidbody() == this) || (b == &other && a && a->GetAttachedRigidbody() == this))
            return true;
    }
    return false;
}

int Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const {
    if (!m_body) return 0;
    // Duplicates are searched, and the order reversed, only from here on, so entries the caller
    // already had stay as they were.
    size_t before = out.size();
    // A collider may own several fixtures but is listed once. Fixtures met as B, B, A append B, A,
    // and the reversal makes that A, B.
    for (b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
        auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
        if (c && std::find(out.begin() + long(before), out.end(), c) == out.end()) out.push_back(c);
    }
    // Box2D lists fixtures newest first; callers expect the order of attachment.
    std::reverse(out.begin() + long(before), out.end());
    return int(out.size() - before);
}

bool Rigidbody2D::OverlapPoint(Vec2 worldPoint) const {
    if (!m_body) return false;
    // Tests the fixtures' exact shapes, triggers included.
    for (b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext())
        if (f->TestPoint(ToB2(worldPoint))) return true;
    return false;
}

Vec2 Rigidbody2D::GetPoint(Vec2 worldPoint) const {
    if (m_body) return FromB2(m_body->GetLocalPoint(ToB2(worldPoint)));
    // Without a body an equivalent Box2D transform is built from the object's pose, so the result
    // follows the same convention.
    b2Transform xf(ToB2(GetPosition()), b2Rot(GetRotation() * DEG2RAD));
    return FromB2(b2MulT(xf, ToB2(worldPoint)));
}

Vec2 Rigidbody2D::GetRelativePoint(Vec2 localPoint) const {
    if (m_body) return FromB2(m_body->GetWorldPoint(ToB2(localPoint)));
    b2Transform xf(ToB2(GetPosition()), b2Rot(GetRotation() * DEG2RAD));
    return FromB2(b2Mul(xf, ToB2(localPoint)));
}

Vec2 Rigidbody2D::GetVector(Vec2 worldVector) const {
    // Rotation only: a direction or velocity must not be shifted by the body's position.
    return FromB2(b2MulT(b2Rot(GetRotation() * DEG2RAD), ToB2(worldVector)));
}

Vec2 Rigidbody2D::GetRelativeVector(Vec2 localVector) const {
    return FromB2(b2Mul(b2Rot(GetRotation() * DEG2RAD), ToB2(localVector)));
}

Vec2 Rigidbody2D::GetPointVelocity(Vec2 worldPoint) const {
    // Includes the part due to spin at that point; before the body exists only the pending linear
    // velocity is returned.
    return m_body ? FromB2(m_body->GetLinearVelocityFromWorldPoint(ToB2(worldPoint))) : m_pendingVelocity;
}

// ---------------------------------------------------------------- transform sync

void Rigidbody2D::RecordSyncedPose(Vec3 position, Quat rotation) {
    m_syncedPosition = position.XY();
    m_syncedZ = position.z;
    m_syncedRotation = rotation;
    // Read after the transform has been written, so the component's own write is not mistaken for
    // an outside move.
    m_syncedVersion = GetTransform().PoseVersion();
    // NaN equals nothing, itself included, so the next PushTransform cannot skip its write on the
    // strength of an outdated pose.
    m_pushedPosition = {NOT_PUSHED, NOT_PUSHED};
    m_pushedAngle = NOT_PUSHED;
}

void Rigidbody2D::PullTransform() {
    // While the body is disabled the version is left unrecorded, so a move made in that time is
    // still noticed by the first pull after enabling.
    if (!m_body || !m_body->IsEnabled()) return;
    Transform& t = GetTransform();
    if (t.PoseVersion() == m_syncedVersion) return;  // nothing has moved it since the last exchange
    Vec3 p = t.GetPosition();
    Quat q = t.GetRotation();
    // Taken over even if x, y and rotation are unchanged, because PushTransform writes this depth
    // back.
    m_syncedZ = p.z;
    if (p.x == m_syncedPosition.x && p.y == m_syncedPosition.y && q == m_syncedRotation) {
        m_syncedVersion = t.PoseVersion();  // written again with the same pose
        return;
    }
    // Moved by code since the last exchange: the body jumps there.
    float angle = q == m_syncedRotation ? m_body->GetAngle() : NearestEquivalentAngle(m_body->GetAngle(), AngleAboutZ(q));
    m_body->SetTransform({p.x, p.y}, angle);
    m_body->SetAwake(true);
    RecordSyncedPose(p, q);
}

void Rigidbody2D::PushTransform() {
    // Static bodies are not moved by the simulation, so their transform is left to other code.
    if (!m_body || !m_body->IsEnabled() || m_bodyType == RigidbodyType2D::Static) return;
    Transform& t = GetTransform();
    const b2Vec2 p = m_body->GetPosition();
    const float angle = m_body->GetAngle();
    // The same body pose written into an unchanged transform would give the same transform.
    if (p.x == m_pushedPosition.x && p.y == m_pushedPosition.y && angle == m_pushedAngle &&
        t.PoseVersion() == m_syncedVersion)
        return;
    // Built from the stored depth, since the body has only x, y and an angle.
    t.SetPositionAndRotation({p.x, p.y, m_syncedZ}, RotationAboutZ(m_body->GetTransform().q));
    // Read back what the transform now reports, so the next comparison is exact.
    RecordSyncedPose(t.GetPosition(), t.GetRotation());
    // Must follow RecordSyncedPose, which resets these two to NaN. They let the next call return
    // early if neither the body nor the transform has changed.
    m_pushedPosition = FromB2(p);
    m_pushedAngle = angle;
}

// ---------------------------------------------------------------- fields

void Rigidbody2D::VisitFields(FieldVisitor& v) {
    v.Field("bodyType", m_bodyType);
    v.Field("simulated", m_simulated);
    v.Field("useAutoMass", m_useAutoMass);
    v.Field("mass", m_mass, PHYSICS_AMOUNT);
    v.Field("linearDrag", m_linearDrag, PHYSICS_AMOUNT);
    v.Field("angularDrag", m_angularDrag, PHYSICS_AMOUNT);
    v.Field("gravityScale", m_gravityScale, {.min = -1e4, .max = 1e4});
    v.Field("freezeRotation", m_freezeRotation);
    v.Field("collisionDetectionMode", m_collisionDetection);
    v.Field("sharedMaterial", m_sharedMaterial);
    // Reading fills the fields directly, past the setters, so their lower limits are applied again
    // here.
    if (v.IsReading()) {
        m_mass = std::max(m_mass, MIN_MASS);
        m_linearDrag = std::max(m_linearDrag, 0.0f);
        m_angularDrag = std::max(m_angularDrag, 0.0f);
    }
}

}  // namespace Engine
