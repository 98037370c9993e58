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

    void LateUpdate() override;
    void VisitFields(FieldVisitor& v);

private:
    struct Framing {
        Vec3 position;
        float size;
    };
    Camera* ResolveCamera();
    bool Desired(const Camera& cam, Framing& out) const;

    bool m_framed = false;
};

}  // namespace Engine
