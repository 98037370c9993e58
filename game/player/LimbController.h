#pragma once
// Collects the limbs of one figure, places a detach effect where an inner limb's hinge broke,
// and reports when no limb is left (the figure's death).

#include <vector>

#include "platform/runtime/Notification.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

class Limb;

namespace Game::Scripts {

class LimbController : public Engine::Behaviour {
public:
    Engine::TemplateRef vfxDetachTemplate;  // the detach effect
    Engine::Notification<> OnAllLimbsDetached;

    // The limbs still attached, in hierarchy order. Callers read it and do not change it.
    const std::vector<Limb*>& Limbs() const { return limbs; }

    void OnLimbDetached(Limb& limb);

    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("vfxDetachTemplate", vfxDetachTemplate); }

private:
    void PlaceDetachEffect(Limb& limb);

    std::vector<Limb*> limbs;
};

}  // namespace Game::Scripts
