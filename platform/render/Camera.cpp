/*
 * Converts between world units and screen pixels for an orthographic view, and enters the camera
 * in the runtime's RenderRegistry while it is enabled. Both conversions share the same half
 * extents, orthographicSize vertically and that times the aspect vertically scaled to the width,
 * so one undoes the other.
 */
#include "platform/render/Camera.h"

#include "platform/assets/FieldVisitor.h"
#include "platform/device/Device.h"
#include "platform/render/RenderRegistry.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

Camera* Camera::Main(Runtime& runtime) { return runtime.Static<RenderRegistry>().MainCamera(); }

Camera* Camera::Main() {
    Runtime* runtime = Runtime::Current();
    return runtime ? Main(*runtime) : nullptr;
}

int Camera::PixelWidth() const { return GetRuntime().Static<Device>().ScreenWidth(); }
int Camera::PixelHeight() const { return GetRuntime().Static<Device>().ScreenHeight(); }

float Camera::Aspect() const {
    int h = PixelHeight();
    // A screen without height counts as square, which avoids dividing by zero.
    return h > 0 ? float(PixelWidth()) / float(h) : 1.0f;
}

float Camera::PixelsPerUnit() const {
    return orthographicSize > 0 ? float(PixelHeight()) * 0.5f / orthographicSize : 0.0f;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Transform& t = GetTransform();
    Vec3 local = t.GetRotation().Inverse() * (world - t.GetPosition());
    float halfHeight = orthographicSize;
    float halfWidth = orthographicSize * Aspect();
    // With no visible height there is no scale to divide by; only the depth is still meaningful.
    if (halfHeight <= 0) return {0, 0, local.z};
    float w = float(PixelWidth()), h = float(PixelHeight());
    return {(local.x / halfWidth + 1.0f) * 0.5f * w, (local.y / halfHeight + 1.0f) * 0.5f * h, local.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Transform& t = GetTransform();
    float w = float(PixelWidth()), h = float(PixelHeight());
    float halfHeight = orthographicSize;
    float halfWidth = orthographicSize * Aspect();
    // On a 1000 x 500 screen with size 5 the half width is 10, so x = 750 gives (1.5 - 1) * 10 = 5
    // units right of the centre.
    Vec3 local{w > 0 ? (screen.x / w * 2.0f - 1.0f) * halfWidth : 0.0f,
               h > 0 ? (screen.y / h * 2.0f - 1.0f) * halfHeight : 0.0f, screen.z};
    return t.GetPosition() + t.GetRotation() * local;
}

Ray Camera::ScreenPointToRay(Vec3 screen) const {
    return Ray(ScreenToWorldPoint({screen.x, screen.y, nearClipPlane}), GetTransform().Forward());
}

void Camera::OnEnable() {
    // The flag keeps repeated calls from adding the camera twice.
    if (!m_registered) GetRuntime().Static<RenderRegistry>().AddCamera(*this);
    m_registered = true;
}

void Camera::OnDisable() {
    if (m_registered) GetRuntime().Static<RenderRegistry>().RemoveCamera(*this);
    m_registered = false;
}

// The qualified call bypasses overrides in derived classes, and does nothing if OnDisable has
// already run.
void Camera::OnDestroy() { Camera::OnDisable(); }

void Camera::VisitFields(FieldVisitor& v) {
    v.Field("orthographicSize", orthographicSize, {.min = 1e-3, .max = 1e5});
    v.Field("nearClipPlane", nearClipPlane, {.min = -1e6, .max = 1e6});
    v.Field("farClipPlane", farClipPlane, {.min = -1e6, .max = 1e6});
    v.Field("backgroundColor", backgroundColor);
}

}  // namespace Engine
