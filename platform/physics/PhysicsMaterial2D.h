#pragma once
// Surface settings shared by colliders and rigid bodies (a settings asset under content/settings/):
//   {"type": "PhysicsMaterial2D", "fields": {"friction": 0.4, "bounciness": 0}}
// Two touching surfaces mix as friction = sqrt(fa * fb) and bounciness = max(ba, bb).

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"

namespace Engine {

class PhysicsMaterial2D : public SettingsAsset {
public:
    static constexpr float DEFAULT_FRICTION = 0.4f;
    static constexpr float DEFAULT_BOUNCINESS = 0.0f;

    float friction = DEFAULT_FRICTION;      // Coulomb friction coefficient, usually 0..1
    float bounciness = DEFAULT_BOUNCINESS;  // restitution: 0 = no bounce, 1 = elastic

    void VisitFields(FieldVisitor& v) {
        v.Field("friction", friction, {.min = 0, .max = 100});
        v.Field("bounciness", bounciness, {.min = 0, .max = 1});
    }
};

}  // namespace Engine
