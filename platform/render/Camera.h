#pragma once
// The orthographic camera. It looks along its transform's forward axis (+z with no rotation)
// and shows `orthographicSize` world units from the centre to the top of the screen. Screen
// points are pixels from the lower-left corner; the screen is the runtime's device screen.
// The game's main camera sits 10 units in front of the play plane (z = -10).

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"

namespace Engine {

class Runtime;
class FieldVisitor;

class Camera : public Component {
public:
    float orthographicSize = 5;   // world units from the centre to the top edge
    float nearClipPlane = 0.3f;   // world units in front of the camera
    float farClipPlane = 1000;
    Color backgroundColor{0.11f, 0.13f, 0.17f, 1};

    // The main camera of a runtime (the earliest enabled camera); null when none is enabled.
    static Camera* Main(Runtime& runtime);
    // The main camera of the current runtime.
    static Camera* Main();

    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    // x, y in pixels; z is the distance in front of the camera along its forward axis.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // z of `screen` is the distance in front of the camera.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // Starts on the near plane and runs along the camera's forward axis.
    Ray ScreenPointToRay(Vec3 screen) const;
    // Pixels per world unit at the current screen size.
    float PixelsPerUnit() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void VisitFields(FieldVisitor& v);

private:
    bool m_registered = false;
};

}  // namespace Engine
