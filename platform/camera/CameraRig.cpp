#include "platform/camera/CameraRig.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/CameraFields.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

Camera* CameraRig::ResolveCamera() {
    if (Camera* c = camera.Get()) return c;
    if (Camera* own = GetComponent<Camera>()) return own;
    return Camera::Main(GetRuntime());
}

bool CameraRig::Desired(const Camera& cam, Framing& out) const {
    const CameraTargetGroup* group = targetGroup.Get();
    if (!group) return false;
    auto box = group->BoundingBox();
    auto average = group->AveragePosition();
    if (!box || !average) return false;
    Vec2 size = box->Size();
    float fill = std::clamp(framing, 0.05f, 1.0f);
    // The orthographic size is half the view's height, so the width is divided by the aspect to
    // compare with it. A 16 by 6 box at aspect 1.6 and framing 0.8 gives max(3, 5) / 0.8 = 6.25.
    float halfHeight = std::max(size.y * 0.5f, size.x * 0.5f / std::max(cam.Aspect(), 1e-3f)) / fill;
    float lo = std::max(minOrthographicSize, 0.01f);
    // The upper bound is raised to lo when needed, because std::clamp requires its low bound not
    // to exceed its high one.
    out.size = std::clamp(halfHeight, lo, std::max(maxOrthographicSize, lo));
    Vec2 centre = box->Center();
    out.position = {centre.x, centre.y, average->z - cameraDistance};
    return true;
}

void CameraRig::Snap() {
    Camera* cam = ResolveCamera();
    Framing want;
    if (!cam || !Desired(*cam, want)) return;
    cam->GetTransform().SetPosition(want.position);
    cam->orthographicSize = want.size;
    m_framed = true;
}

void CameraRig::Shake(float amplitude, float seconds, float frequency) {
    if (amplitude <= 0 || seconds <= 0) return;
    m_shakeStart = GetRuntime().Time().time;
    m_shakeAmplitude = amplitude;
    m_shakeSeconds = seconds;
    m_shakeFrequency = frequency;
}

// Two sines of unrelated frequencies, so the camera wanders rather than swings on a line; the
// amplitude falls linearly to 0 over the shake, in game time.
Vec3 CameraRig::NextShakeOffset() {
    if (m_shakeStart < 0) return {};
    float age = GetRuntime().Time().time - m_shakeStart;
    if (age >= m_shakeSeconds) {
        m_shakeStart = -1;
        return {};
    }
    constexpr float TAU = 6.2831853f;
    float a = m_shakeAmplitude * (1 - age / m_shakeSeconds);
    float phase = TAU * m_shakeFrequency * age;
    return {a * std::sin(phase), a * std::sin(phase * 1.37f + 1.1f), 0};
}

void CameraRig::LateUpdate() {
    Vec3 lastOffset = m_shakeOffset;
    m_shakeOffset = NextShakeOffset();
    Camera* cam = ResolveCamera();
    if (!cam) return;
    Transform& t = cam->GetTransform();
    // The framing eases from where the camera would be without the shake.
    Vec3 base = t.GetPosition() - lastOffset;
    Framing want;
    bool framing = Desired(*cam, want);
    if (framing) {
        if (!m_framed) {
            Snap();
            base = t.GetPosition();
        } else {
            float dt = GetRuntime().Time().deltaTime;
            float k = damping > 0 ? 1.0f - std::exp(-dt / damping) : 1.0f;
            base = Vec3::Lerp(base, want.position, k);
            cam->orthographicSize += (want.size - cam->orthographicSize) * k;
        }
    }
    // An empty group leaves the camera where it is, but for a shake.
    bool shaking = !(lastOffset == Vec3{}) || !(m_shakeOffset == Vec3{});
    if (framing || shaking) t.SetPosition(base + m_shakeOffset);
}

void CameraRig::VisitFields(FieldVisitor& v) {
    v.Field("targetGroup", targetGroup);
    v.Field("camera", camera);
    v.Field("framing", framing, {.min = 0.01, .max = 1});
    v.Field("damping", damping, {.min = 0, .max = 100});
    v.Field("minOrthographicSize", minOrthographicSize, {.min = 1e-3, .max = 1e5});
    v.Field("maxOrthographicSize", maxOrthographicSize, {.min = 1e-3, .max = 1e5});
    v.Field("cameraDistance", cameraDistance, {.min = -1e6, .max = 1e6});
}

}  // namespace Engine
