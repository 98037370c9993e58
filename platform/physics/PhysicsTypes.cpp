/*
 * Converts the physics enums to and from JSON and ties the component classes to their names in
 * files. Reading takes a name or a number while writing gives the name, so numeric values turn
 * into names when saved.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CapsuleCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/SpringJoint2D.h"

namespace Engine {

// Names must match exactly, case included. An unknown name falls through to the shared error at
// the end, and `v` is left unchanged on failure.
bool FieldCodec<RigidbodyType2D>::Read(const Json& j, RigidbodyType2D& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Dynamic") return v = RigidbodyType2D::Dynamic, true;
        if (s == "Kinematic") return v = RigidbodyType2D::Kinematic, true;
        if (s == "Static") return v = RigidbodyType2D::Static, true;
    } else if (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 2) {
        // The enumerators' numeric values are part of the file format because of this cast;
        // renumbering them changes what existing files mean.
        v = RigidbodyType2D(j.get<int64_t>());
        return true;
    }
    error = "expected \"Dynamic\", \"Kinematic\" or \"Static\"";
    return false;
}

Json FieldCodec<RigidbodyType2D>::Write(RigidbodyType2D v, AssetContext&) {
    switch (v) {
        case RigidbodyType2D::Kinematic: return "Kinematic";
        case RigidbodyType2D::Static: return "Static";
        // A value outside the enum is still written as a name that Read accepts.
        default: return "Dynamic";
    }
}

bool FieldCodec<CollisionDetectionMode2D>::Read(const Json& j, CollisionDetectionMode2D& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Discrete") return v = CollisionDetectionMode2D::Discrete, true;
        if (s == "Continuous") return v = CollisionDetectionMode2D::Continuous, true;
    } else if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1)) {
        v = CollisionDetectionMode2D(j.get<int64_t>());
        return true;
    }
    error = "expected \"Discrete\" or \"Continuous\"";
    return false;
}

Json FieldCodec<CollisionDetectionMode2D>::Write(CollisionDetectionMode2D v, AssetContext&) {
    return v == CollisionDetectionMode2D::Continuous ? "Continuous" : "Discrete";
}

void RegisterPhysicsTypes(ComponentRegistry& registry) {
    // The string is the name looked up in files, separate from the C++ class name: the class can
    // be renamed freely, but changing the string breaks files that use it.
    registry.Register<Rigidbody2D>("Rigidbody2D");
    registry.Register<BoxCollider2D>("BoxCollider2D");
    registry.Register<CircleCollider2D>("CircleCollider2D");
    registry.Register<CapsuleCollider2D>("CapsuleCollider2D");
    registry.Register<PolygonCollider2D>("PolygonCollider2D");
    registry.Register<EdgeCollider2D>("EdgeCollider2D");
    registry.Register<HingeJoint2D>("HingeJoint2D");
    registry.Register<SpringJoint2D>("SpringJoint2D");
    // A settings asset, not a component, so it goes through its own registration call.
    registry.RegisterSettings<PhysicsMaterial2D>("PhysicsMaterial2D");
}

}  // namespace Engine
