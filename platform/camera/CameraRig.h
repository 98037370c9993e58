#pragma once
// Keeps a target group in view on an orthographic camera: every frame (after the game's
// per-frame updates) it moves the camera over the group's bounding box and sizes it so that
// the box fills `framing` of the screen, easing toward that framing with `damping` seconds
// of lag. The camera stays `cameraDistance` units in front of the group's plane.

#include "platform/camera/CameraTargetGroup.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Component.h"

namespace Engine {

class FieldVisitor;

class CameraRig : public Component {
public:
    Ref<CameraTargetGroup> targetGroup;
    Ref<Camera> camera;          // none: the camera on this object, else the main camera
    float framing = 0.8f;        // share of the screen's height or width the group fills
    float damping = 0.5f;        // seconds; the framing covers 63% of a change in this time, 0 snaps
    float minOrthographicSize = 3;
    float maxOrthographicSize = 40;
    float cameraDistance = 10;   // world units in front of the group's plane

    // Moves the camera to the current framing at once (the first framed frame does this).
    void Snap();
    // Shakes the camera around its framing by up to `amplitude` world units, dying out over
    // `seconds` of game time, `frequency` times a second. A new shake replaces one under way.
    void Shake(float amplitude, float seconds, float frequency);
    bool IsShaking() const { return m_shakeStart >= 0; }
    // The offset the camera has from its framing this frame.
    Vec3 ShakeOffset() const { return m_shakeOffset; }

    void LateUpdate() override;
    void VisitFields(FieldVisitor& v);

private:
    struct Framing {
        Vec3 position;
        float size;
    };
    Camera* ResolveCamera();
    bool Desired(const Camera& cam, Framing& out) const;
    Vec3 NextShakeOffset();

    bool m_framed = false;
    float m_shakeStart = -1;
    float m_shakeAmplitude = 0;
    float m_shakeSeconds = 0;
    float m_shakeFrequency = 0;
    Vec3 m_shakeOffset;
};

}  // namespace Engine
