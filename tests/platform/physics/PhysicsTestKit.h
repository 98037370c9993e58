/*
 * Provides the fixture, object builders and callback recorder that the physics tests share. The
 * fixture owns a runtime and keeps it in scope for the whole test; the builders create objects in
 * it and return references, so the runtime remains the owner. A test adds the recorder to an
 * object, advances the world with Steps, and then counts or looks up entries by kind.
 */
#pragma once
// Small scenes for the physics tests: a runtime stepped at the fixed step (one physics step
// per frame), bodies with one collider, and a component that records its contact callbacks.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

namespace PhysicsTest {

using namespace Engine;

// In seconds, so 50 steps are one second of simulated time.
inline constexpr float STEP = 0.02f;

// Stores callbacks in order of arrival and never clears them, so counts cover the whole test.
struct ContactLog : Behaviour {
    struct Entry {
        std::string kind;  // enter, exit, trigger-enter, trigger-exit
        // The pointers do not keep anything alive. Trigger entries fill in just the kind and this
        // collider, since the callback passes nothing more.
        Collider2D* other = nullptr;
        Collider2D* own = nullptr;
        Rigidbody2D* otherBody = nullptr;
        GameObject* otherObject = nullptr;
        int contactCount = 0;
        Vec2 point, normal, relativeVelocity;
    };
    std::vector<Entry> entries;

    void OnCollisionEnter2D(const Collision2D& c) override { entries.push_back(FromCollision("enter", c)); }
    void OnCollisionExit2D(const Collision2D& c) override { entries.push_back(FromCollision("exit", c)); }
    void OnTriggerEnter2D(Collider2D& other) override { entries.push_back(FromTrigger("trigger-enter", other)); }
    void OnTriggerExit2D(Collider2D& other) override { entries.push_back(FromTrigger("trigger-exit", other)); }

    int Count(const std::string& kind) const {
        int n = 0;
        // The comparison binds tighter than +=, so each match adds 1.
        for (auto& e : entries) n += e.kind == kind;
        return n;
    }
    // Null when there is no such entry. The pointer leads into the vector, so a later callback
    // that adds an entry can invalidate it; look it up again after further steps.
    const Entry* First(const std::string& kind) const {
        for (auto& e : entries)
            if (e.kind == kind) return &e;
        return nullptr;
    }

private:
    static Entry FromTrigger(const char* kind, Collider2D& other) {
        Entry e;
        e.kind = kind;
        e.other = &other;
        return e;
    }
    static Entry FromCollision(const char* kind, const Collision2D& c) {
        Entry e;
        e.kind = kind;
        // GetCollider() is the touched collider and GetOtherCollider() the receiver's own, which
        // is easy to swap by mistake.
        e.other = c.GetCollider();
        e.own = c.GetOtherCollider();
        e.otherBody = c.GetRigidbody();
        e.otherObject = c.GetGameObject();
        e.contactCount = c.ContactCount();
        // GetContact(0) needs at least one contact; without one, point and normal keep their
        // defaults.
        if (c.ContactCount() > 0) {
            e.point = c.GetContact(0).point;
            e.normal = c.GetContact(0).normal;
        }
        e.relativeVelocity = c.GetRelativeVelocity();
        return e;
    }
};

// Member order matters: the scope and the world come from the runtime, so it is built first and
// destroyed last.
struct PhysicsScene : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    PhysicsWorld2D& world = rt->Static<PhysicsWorld2D>();

    void Steps(int count) { rt.Step(count, STEP); }

    GameObject& Make(const std::string& name, Vec2 position, Transform* parent = nullptr) {
        GameObject& g = rt->CreateGameObject(name, parent);
        g.GetTransform().SetPosition(position);
        return g;
    }
    // Static because it gets no Rigidbody2D. The layer is set before the collider is added, so the
    // collider starts out on it.
    GameObject& StaticBox(const std::string& name, Vec2 position, Vec2 size, int layer = 0) {
        GameObject& g = Make(name, position);
        g.SetLayer(layer);
        g.AddComponent<BoxCollider2D>().SetSize(size);
        return g;
    }
    // The body is added before the collider, which therefore finds it already in place.
    GameObject& DynamicBall(const std::string& name, Vec2 position, float radius = 0.5f, int layer = 0) {
        GameObject& g = Make(name, position);
        g.SetLayer(layer);
        g.AddComponent<Rigidbody2D>();
        g.AddComponent<CircleCollider2D>().SetRadius(radius);
        return g;
    }
    GameObject& DynamicBox(const std::string& name, Vec2 position, Vec2 size, int layer = 0) {
        GameObject& g = Make(name, position);
        g.SetLayer(layer);
        g.AddComponent<Rigidbody2D>();
        g.AddComponent<BoxCollider2D>().SetSize(size);
        return g;
    }
    static Rigidbody2D& Body(GameObject& g) { return Testing::ComponentOf<Rigidbody2D>(g); }
    // Asks for the base type, so it works for whatever kind of collider the object carries.
    static Collider2D& Shape(GameObject& g) { return Testing::ComponentOf<Collider2D>(g); }
};

// Compares each axis separately, so the distance between the points may reach about 1.41 times the
// tolerance.
inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace PhysicsTest
