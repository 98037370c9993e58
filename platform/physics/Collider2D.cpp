#include "platform/physics/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include "platform/physics/internal/B2Convert.h"
#include "platform/physics/PhysicsLimits.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace {
constexpr float MIN_RADIUS = 1e-4f;
constexpr float MIN_POLYGON_AREA = 1e-6f;
constexpr float LINE_TOLERANCE = 0.5f * b2_linearSlop;

Collider2D* ColliderOf(const b2Fixture* fixture) {
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// A 2D affine map from the collider object's local space into the body's frame.
struct Affine {
    Vec2 origin, x, y;
    Vec2 Apply(Vec2 p) const { return origin + x * p.x + y * p.y; }
    // A Box2D circle cannot become an ellipse, so the longer axis decides: scales 2 and 3 turn
    // radius 0.5 into 1.5.
    float RadiusScale() const { return std::max(x.Length(), y.Length()); }
    // Factor by which the map multiplies areas, negative for a mirrored object: axes (2, 0) and
    // (0, 3) give 6.
    float Determinant() const { return x.x * y.y - x.y * y.x; }
};

Vec2 Rotate(Vec2 v, float c, float s) { return {c * v.x - s * v.y, s * v.x + c * v.y}; }

Affine ToBodySpace(const Transform& t, Vec2 bodyPosition, float bodyAngle) {
    // Mapping the origin and both unit points captures whatever scale and rotation TransformPoint
    // applies; turning by minus the body angle then gives body coordinates. With the body at (2,
    // 0) turned 90 degrees, a collider at (2, 3) has offset (0, 3) and lands at (3, 0).
    Vec3 o = t.TransformPoint({0, 0, 0});
    Vec3 ex = t.TransformPoint({1, 0, 0}) - o;
    Vec3 ey = t.TransformPoint({0, 1, 0}) - o;
    float c = std::cos(-bodyAngle), s = std::sin(-bodyAngle);
    return {Rotate(o.XY() - bodyPosition, c, s), Rotate(ex.XY(), c, s), Rotate(ey.XY(), c, s)};
}

// Positive when o, a, b turn left, zero when they are collinear: (0, 0), (1, 0), (0, 1) gives 1.
float Cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull (counter-clockwise, no collinear points) of at most 8 points, with points
// closer than Box2D's slop merged; what b2PolygonShape::Set accepts without complaint.
int ConvexHull(const b2Vec2* in, int count, b2Vec2* out) {
    b2Vec2 pts[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count && n < b2_maxPolygonVertices; ++i) {
        bool unique = true;
        for (int k = 0; k < n && unique; ++k) unique = b2DistanceSquared(in[i], pts[k]) > b2_linearSlop * b2_linearSlop;
        if (unique) pts[n++] = in[i];
    }
    if (n < 3) return 0;
    // Andrew's monotone chain: with points sorted by x then y, one pass builds the lower edge and
    // a pass back the upper.
    std::sort(pts, pts + n, [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    b2Vec2 hull[2 * b2_maxPolygonVertices];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The bound `lower` keeps this pass from popping points of the finished lower edge. The loop
    // ends by pushing the first point again, hence k - 1 below: a unit square leaves 5 entries and
    // yields 4.
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    int m = k - 1;
    // Collinear input shrinks to its two end points here and counts as no polygon.
    if (m < 3) return 0;
    for (int i = 0; i < m; ++i) out[i] = hull[i];
    return m;
}

// Adds Q to a chain's points unless it lies on the last one: Box2D refuses chains whose
// neighbouring points are closer than its linear slop.
void WeldOnto(std::vector<b2Vec2>& points, b2Vec2 q) {
    if (points.empty() || b2DistanceSquared(points.back(), q) > b2_linearSlop * b2_linearSlop) points.push_back(q);
}

// Drops the points of a polyline that lie within `tolerance` of the simplified line (Douglas-
// Peucker). Finely sampled curves (an arena outline of 500 segments) keep their shape to a
// fraction of Box2D's slop while touching bodies meet far fewer segments.
void Simplify(const std::vector<b2Vec2>& in, float tolerance, std::vector<b2Vec2>& out) {
    out.clear();
    if (in.size() < 3) {
        out = in;
        return;
    }
    std::vector<char> keep(in.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> stack{{0, in.size() - 1}};
    while (!stack.empty()) {
        auto [first, last] = stack.back();
        stack.pop_back();
        b2Vec2 a = in[first], d = in[last] - in[first];
        float length = d.Length();
        // Starting below zero means a range with no inner points never exceeds the tolerance and
        // is not split.
        float worst = -1;
        size_t at = first;
        for (size_t i = first + 1; i < last; ++i) {
            b2Vec2 v = in[i] - a;
            // Distance from the line through the range's ends, as cross product over length: for
            // (0, 0), (1, 0.5), (2, 0) it is 1 / 2 = 0.5. In a closed loop the ends coincide and
            // the line has no direction, so the distance to the end point is used.
            float distance = length > b2_epsilon ? std::fabs(b2Cross(d, v)) / length : v.Length();
            if (distance > worst) worst = distance, at = i;
        }
        if (worst > tolerance) {
            // The split point lies strictly between first and last, so both halves are shorter and
            // the loop ends.
            keep[at] = 1;
            stack.push_back({first, at});
            stack.push_back({at, last});
        }
    }
    for (size_t i = 0; i < in.size(); ++i)
        if (keep[i]) out.push_back(in[i]);
}

float PolygonArea(const b2Vec2* p, int n) {
    float area = 0;
    for (int i = 0; i < n; ++i) area += b2Cross(p[i], p[(i + 1) % n]);
    return area * 0.5f;
}
}  // namespace

// Turns the local shape description into Box2D fixtures in the body's frame. Run twice: first
// to measure the parts' area (no fixtures), then to make them with the density that spreads
// the shape's true area over overlapping parts.
class Collider2D::FixtureBuilder final : public Collider2D::ShapeSink {
public:
    FixtureBuilder(const Affine& toBody, b2Body* body, b2FixtureDef* def, std::vector<b2Fixture*>* out)
        : m_toBody(toBody), m_body(body), m_def(def), m_out(out) {}

    void ConvexPolygon(std::span<const Vec2> points) override {
        b2Vec2 placed[b2_maxPolygonVertices];
        int n = int(std::min(points.size(), size_t(b2_maxPolygonVertices)));
        for (int i = 0; i < n; ++i) placed[i] = ToB2(m_toBody.Apply(points[size_t(i)]));
        b2Vec2 hull[b2_maxPolygonVertices];
        int m = ConvexHull(placed, n, hull);
        float area = m >= 3 ? PolygonArea(hull, m) : 0.0f;
        if (m < 3 || area < MIN_POLYGON_AREA || points.size() > size_t(b2_maxPolygonVertices)) {
            ++dropped;
            return;
        }
        areaSum += area;
        hasArea = true;
        if (!m_def) return;
        b2PolygonShape shape;
        shape.Set(hull, m);
        Create(shape);
    }

    void Circle(Vec2 center, float radius) override {
        float r = std::fabs(radius) * m_toBody.RadiusScale();
        // Written as a negated comparison so that a NaN radius is dropped as well.
        if (!(r >= MIN_RADIUS)) {
            ++dropped;
            return;
        }
        areaSum += PI * r * r;
        hasArea = true;
        if (!m_def) return;
        b2CircleShape shape;
        shape.m_p = ToB2(m_toBody.Apply(center));
        shape.m_radius = r;
        Create(shape);
    }

    // Two one-sided Box2D chains, one facing each way: a chain collides smoothly over its
    // joints (a row of two-sided edges would snag bodies on every joint), but from one side only.
    void Line(std::span<const Vec2> points, float radius) override {
        std::vector<b2Vec2> v;
        v.reserve(points.size());
        for (Vec2 p : points) WeldOnto(v, ToB2(m_toBody.Apply(p)));
        if (v.size() < 2 || !m_def) return;
        std::vector<b2Vec2> simple;
        Simplify(v, LINE_TOLERANCE, simple);
        // Simplifying a line that doubles back on itself can bring two kept points together.
        v.clear();
        for (b2Vec2 q : simple) WeldOnto(v, q);
        if (v.size() < 2) return;
        float r = std::max(b2_polygonRadius, std::fabs(radius) * m_toBody.RadiusScale());
        for (int side = 0; side < 2; ++side) {
            // A chain's solid side follows from its point order, so reversing the points makes the
            // second one face the other way.
            if (side == 1) std::reverse(v.begin(), v.end());
            size_t n = v.size();
            // The ghost points continue the end segments straight on, so there is no bend at
            // either end: for (0, 0) and (1, 0), before is (-1, 0).
            b2Vec2 before = v[0] + (v[0] - v[1]);
            b2Vec2 after = v[n - 1] + (v[n - 1] - v[n - 2]);
            b2ChainShape chain;
            chain.CreateChain(v.data(), int32(n), before, after);
            chain.m_radius = r;
            Create(chain);
        }
    }

    float areaSum = 0;
    bool hasArea = false;
    int dropped = 0;

private:
    // CreateFixture clones the shape, so a local one may go out of scope afterwards; the body owns
    // the returned fixture and m_out only records it.
    void Create(const b2Shape& shape) {
        m_def->shape = &shape;
        m_out->push_back(m_body->CreateFixture(m_def));
    }

    Affine m_toBody;
    b2Body* m_body;
    b2FixtureDef* m_def;
    std::vector<b2Fixture*>* m_out;
};

Collider2D::~Collider2D() {
    // Set first, so that nothing during the teardown builds or queues this collider again. After
    // OnDestroy m_world is null and the rest is skipped.
    m_dying = true;
    if (!m_world) return;
    DestroyFixtures();
    m_world->ForgetCollider(*this);
    m_world->RemoveCollider(*this);
}

// ---------------------------------------------------------------- hooks

void Collider2D::OnEnable() {
    // Registration outlives OnDisable, so enabling again only rebuilds; an id once given is kept.
    if (!m_world) {
        m_world = &GetRuntime().Static<PhysicsWorld2D>();
        if (m_id == 0) m_id = m_world->NextColliderId();
        m_world->AddCollider(*this);
    }
    Build();
}

void Collider2D::OnDisable() { DestroyFixtures(); }

void Collider2D::OnWorldDestroyed() {
    m_fixtures.clear();
    m_body = nullptr;
    m_ownBody = nullptr;
    m_attachedRigidbody = nullptr;
    m_world = nullptr;
    m_worldIndex = -1;
}

void Collider2D::OnDestroy() {
    m_dying = true;
    if (!m_world) return;
    DestroyFixtures();
    m_world->ForgetCollider(*this);
    m_world->RemoveCollider(*this);
    m_world = nullptr;
}

// ---------------------------------------------------------------- fixtures

Rigidbody2D* Collider2D::FindRigidbody() const {
    // Starts at the own object and climbs to the root; the nearest body wins. A dying one is
    // passed over, so a collider losing its body can attach to the next above.
    for (const Transform* t = &GetTransform(); t; t = t->GetParent()) {
        for (auto& c : t->GetGameObject().Components()) {
            auto* body = dynamic_cast<Rigidbody2D*>(c.get());
            if (body && !body->m_dying) return body;
        }
    }
    return nullptr;
}

void Collider2D::Refresh() {
    // Without this check a setter would create fixtures on a disabled collider; its new values
    // wait for the next Build.
    if (m_built) Build();
}

void Collider2D::Build() {
    DestroyFixtures();
    if (!m_world || m_dying) return;
    Rigidbody2D* rb = FindRigidbody();
    b2Body* body = rb ? rb->EnsureBody() : nullptr;
    // A rigid body that yields no Box2D body is treated as absent, and the collider gets a static
    // one.
    if (!body) rb = nullptr;
    Transform& own = GetTransform();
    Vec2 bodyPosition;
    float bodyAngle = 0;
    if (rb) {
        Transform& rt = rb->GetTransform();
        bodyPosition = rt.GetPosition().XY();
        bodyAngle = AngleAboutZ(rt.GetRotation());
    } else {
        Vec3 p = own.GetPosition();
        Quat q = own.GetRotation();
        bodyPosition = p.XY();
        bodyAngle = AngleAboutZ(q);
        m_ownBody = m_world->CreateStaticBody(bodyPosition, bodyAngle);
        body = m_ownBody;
        m_syncedPosition = bodyPosition;
        m_syncedRotation = q;
        m_syncedVersion = own.PoseVersion();
    }
    Affine toBody = ToBodySpace(own, bodyPosition, bodyAngle);
    FixtureBuilder measure(toBody, body, nullptr, nullptr);
    BuildShapes(measure);
    if (measure.dropped > 0)
        Debug::LogWarning(std::string(TypeName()) + " on '" + GetGameObject().Name() +
                              "': a degenerate part of the shape (zero size or area) was left out",
                          &GetGameObject());

    // Overlapping parts (a capsule's box and end circles) share the shape's true area, so
    // auto mass comes out as density times area.
    float trueArea = ShapeArea() * std::fabs(toBody.Determinant());
    // A 1 by 1 box with two circles of radius 0.5 sums to 2.571 while the capsule's true area is
    // 1.785, so density is scaled by 0.694. Shapes with no area, such as lines, keep 1 and avoid a
    // division by zero.
    float areaScale = measure.areaSum > 0 && trueArea > 0 ? trueArea / measure.areaSum : 1.0f;

    // These are set before GetFriction and GetBounciness below, which use m_attachedRigidbody only
    // while m_built is true.
    m_built = true;
    m_body = body;
    m_attachedRigidbody = rb;
    m_layer = GetGameObject().GetLayer();
    m_hasArea = measure.hasArea;
    b2FixtureDef def;
    def.friction = GetFriction();
    def.restitution = GetBounciness();
    // Without auto mass the fixtures get a nominal density of 1, and m_density has no effect.
    def.density = (rb && rb->m_useAutoMass ? m_density : 1.0f) * areaScale;
    def.isSensor = m_isTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    FixtureBuilder create(toBody, body, &def, &m_fixtures);
    BuildShapes(create);
    if (rb) rb->ApplyMass();
}

void Collider2D::DestroyFixtures() {
    Rigidbody2D* rb = m_attachedRigidbody;
    if (m_body && m_world)
        for (b2Fixture* f : m_fixtures) m_body->DestroyFixture(f);
    m_fixtures.clear();
    m_staticBounds.valid = false;
    m_body = nullptr;
    m_attachedRigidbody = nullptr;
    m_built = false;
    m_hasArea = false;
    if (m_ownBody) {
        if (m_world) m_world->DestroyBody(m_ownBody);
        m_ownBody = nullptr;
    }
    if (rb && rb->m_body && !rb->m_dying) rb->ApplyMass();
}

// Only forgets the pointer and does not call DestroyFixture. The remaining state is reset once the
// last fixture is gone, so a collider of three fixtures stays built through the first two calls.
void Collider2D::OnFixtureLost(b2Fixture* fixture) {
    std::erase(m_fixtures, fixture);
    if (!m_fixtures.empty()) return;
    m_body = nullptr;
    m_attachedRigidbody = nullptr;
    m_built = false;
    m_hasArea = false;
    // Put it on the next body above (or a static one of its own) before the next step.
    if (!m_dying && m_world) m_world->QueueCollider(*this);
}

void Collider2D::ApplyMaterial() {
    float friction = GetFriction(), bounciness = GetBounciness();
    for (b2Fixture* f : m_fixtures) {
        f->SetFriction(friction);
        f->SetRestitution(bounciness);
    }
    if (!m_body) return;
    // A contact keeps the friction and restitution mixed when it was created, so existing ones
    // must be reset to pick up the new values. The list covers the whole body, hence the filter on
    // this collider.
    for (b2ContactEdge* e = m_body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (ColliderOf(c->GetFixtureA()) == this || ColliderOf(c->GetFixtureB()) == this) {
            c->ResetFriction();
            c->ResetRestitution();
        }
    }
}

void Collider2D::PullTransform() {
    if (!m_ownBody) return;
    Transform& t = GetTransform();
    if (t.PoseVersion() == m_syncedVersion) return;  // not moved since the last exchange
    Vec3 p = t.GetPosition();
    Quat q = t.GetRotation();
    // Stored before the pose check, so a version change that leaves x, y and rotation alike is not
    // compared again next time.
    m_syncedVersion = t.PoseVersion();
    if (p.x == m_syncedPosition.x && p.y == m_syncedPosition.y && q == m_syncedRotation) return;
    m_ownBody->SetTransform({p.x, p.y}, AngleAboutZ(q));
    m_syncedPosition = p.XY();
    m_syncedRotation = q;
    // Bodies asleep where the shape now lies would not notice it.
    struct Waker final : b2QueryCallback {
        b2Body* self;
        bool ReportFixture(b2Fixture* f) override {
            if (f->GetBody() != self && f->GetBody()->GetType() == b2_dynamicBody) f->GetBody()->SetAwake(true);
            return true;
        }
    } waker;
    waker.self = m_ownBody;
    for (b2Fixture* f : m_fixtures)
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, m_ownBody->GetTransform(), child);
            m_world->World().QueryAABB(&waker, box);
        }
}

// ---------------------------------------------------------------- settings

void Collider2D::SetOffset(Vec2 offset) {
    m_offset = offset;
    Refresh();
}

void Collider2D::SetIsTrigger(bool trigger) {
    m_isTrigger = trigger;
    for (b2Fixture* f : m_fixtures) f->SetSensor(trigger);
}

void Collider2D::SetDensity(float density) {
    m_density = std::max(density, 0.0f);
    if (m_attachedRigidbody && m_attachedRigidbody->m_useAutoMass) Refresh();
}

void Collider2D::SetSharedMaterial(PhysicsMaterial2D* material) {
    m_sharedMaterial = material;
    ApplyMaterial();
}

float Collider2D::GetFriction() const {
    if (m_sharedMaterial) return m_sharedMaterial->friction;
    Rigidbody2D* rb = m_built ? m_attachedRigidbody : FindRigidbody();
    if (rb && rb->GetSharedMaterial()) return rb->GetSharedMaterial()->friction;
    return PhysicsMaterial2D::DEFAULT_FRICTION;
}

float Collider2D::GetBounciness() const {
    if (m_sharedMaterial) return m_sharedMaterial->bounciness;
    Rigidbody2D* rb = m_built ? m_attachedRigidbody : FindRigidbody();
    if (rb && rb->GetSharedMaterial()) return rb->GetSharedMaterial()->bounciness;
    return PhysicsMaterial2D::DEFAULT_BOUNCINESS;
}

void Collider2D::VisitBaseFields(FieldVisitor& v) {
    v.Field("offset", m_offset, PHYSICS_COORDINATE);
    v.Field("isTrigger", m_isTrigger);
    v.Field("density", m_density, PHYSICS_AMOUNT);
    v.Field("sharedMaterial", m_sharedMaterial);
}

// ---------------------------------------------------------------- queries

Vec2 Collider2D::ClosestPoint(Vec2 position) const {
    float best = std::numeric_limits<float>::infinity();
    Vec2 closest = position;
    for (b2Fixture* f : m_fixtures) {
        const b2Shape* shape = f->GetShape();
        for (int child = 0; child < shape->GetChildCount(); ++child) {
            b2DistanceInput input;
            input.proxyA.Set(shape, child);
            input.proxyB.m_buffer[0] = ToB2(position);
            // The proxy points into its own buffer, so the query point acts as a one-vertex shape;
            // with the identity transform it is already in world space.
            input.proxyB.m_vertices = input.proxyB.m_buffer;
            input.proxyB.m_count = 1;
            input.proxyB.m_radius = 0;
            input.transformA = f->GetBody()->GetTransform();
            input.transformB.SetIdentity();
            // Takes the shape's radius off the distance: a circle of radius 1 at the origin and a
            // point at (3, 0) give distance 2 and pointA (1, 0).
            input.useRadii = true;
            b2SimplexCache cache;
            // A zero count tells b2Distance to start afresh; it would otherwise read the
            // uninitialised cache.
            cache.count = 0;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            if (output.distance <= 0) return position;  // inside (or on the rounded skin)
            if (output.distance < best) {
                best = output.distance;
                closest = FromB2(output.pointA);
            }
        }
    }
    return closest;
}

bool Collider2D::OverlapPoint(Vec2 point) const {
    b2Vec2 p = ToB2(point);
    // Chains contain no point in Box2D, so a line collider reports false here.
    for (b2Fixture* f : m_fixtures)
        if (f->TestPoint(p)) return true;
    return false;
}

bool Collider2D::IsTouching(const Collider2D& other) const {
    if (!m_body) return false;
    for (b2ContactEdge* e = m_body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        // The list also holds pairs whose boxes overlap while the shapes do not.
        if (!c->IsTouching()) continue;
        Collider2D* a = ColliderOf(c->GetFixtureA());
        Collider2D* b = ColliderOf(c->GetFixtureB());
        if ((a == this && b == &other) || (a == &other && b == this)) return true;
    }
    return false;
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask) const {
    if (!m_body) return false;
    for (b2ContactEdge* e = m_body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (!c->IsTouching()) continue;
        Collider2D* a = ColliderOf(c->GetFixtureA());
        Collider2D* b = ColliderOf(c->GetFixtureB());
        Collider2D* other = a == this ? b : b == this ? a : nullptr;
        // Bit n of the mask stands for layer n: layer 5 matches mask 0x20. The & 31 keeps the
        // shift below 32, as a larger one is undefined.
        if (other && ((layerMask >> (other->GetGameObject().GetLayer() & 31)) & 1u)) return true;
    }
    return false;
}

Bounds2D Collider2D::GetBounds() const {
    Bounds2D bounds{GetTransform().GetPosition().XY(), GetTransform().GetPosition().XY()};
    bool any = false;
    for (b2Fixture* f : m_fixtures) {
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), child);
            Vec2 lo = FromB2(box.lowerBound), hi = FromB2(box.upperBound);
            // The first box replaces the start value; merging the two would stretch the bounds to
            // the object's position when the offset moves the shape away from it.
            if (!any) bounds = {lo, hi};
            bounds.min = {std::min(bounds.min.x, lo.x), std::min(bounds.min.y, lo.y)};
            bounds.max = {std::max(bounds.max.x, hi.x), std::max(bounds.max.y, hi.y)};
            any = true;
        }
    }
    return bounds;
}

}  // namespace Engine
