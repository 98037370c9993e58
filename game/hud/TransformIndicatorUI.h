#pragma once
// A HUD marker for one scene object: it follows the target's screen point inside a limits
// rectangle, shows an arrow toward the target while the target is off screen, and labels the
// distance in metres. Positions are screen pixels.

#include "platform/assets/FieldVisitor.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

class TransformIndicatorUI : public Engine::Behaviour {
public:
    TransformIndicatorUI();

    Engine::TransformRef target;
    Engine::Ref<Engine::RectTransform> limits;
    Engine::Ref<Engine::RectTransform> rectTransform;
    Engine::Ref<Engine::RectTransform> visual;
    Engine::Ref<Engine::Text> distanceText;
    Engine::Vec3 bottomLeft;
    Engine::Vec3 upperRight;

    void SetTarget(Engine::Transform* newTarget) { target = Engine::TransformRef(newTarget); }
    void SetLimits(Engine::RectTransform* newLimits);
    bool IsOffscreen(Engine::Vec3 screenPoint) const;
    void LookAt(Engine::Vec3 screenPoint);
    void Follow(Engine::Vec3 screenPoint);
    float TargetDistance() const;
    void UpdateDistanceView();

    void LateUpdate() override;
    void VisitFields(Engine::FieldVisitor& v);
};
