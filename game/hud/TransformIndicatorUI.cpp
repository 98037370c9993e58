/*
 * Places a marker at the screen point of a target, once per frame in LateUpdate. That point
 * decides whether the arrow shows, turns it, and is then clamped for the marker's position; the
 * distance label comes last. The clamp rectangle is kept as two corners, which start as the whole
 * screen and are replaced by SetLimits.
 */
#include "game/hud/TransformIndicatorUI.h"

#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Runtime.h"

namespace {
Engine::Vec2 ScreenSize(Engine::Runtime& rt) {
    Engine::Device& device = rt.Static<Engine::Device>();
    return {float(device.ScreenWidth()), float(device.ScreenHeight())};
}
}  // namespace

TransformIndicatorUI::TransformIndicatorUI() {
    Engine::Vec2 screen{float(Engine::Device::DEFAULT_SCREEN_WIDTH), float(Engine::Device::DEFAULT_SCREEN_HEIGHT)};
    // The default size is used only when no runtime is current while the object is constructed.
    if (Engine::Runtime* rt = Engine::Runtime::Current()) screen = ScreenSize(*rt);
    upperRight = {screen.x, screen.y, 0};
}

void TransformIndicatorUI::VisitFields(Engine::FieldVisitor& v) {
    v.Field("target", target);
    v.Field("limits", limits);
    v.Field("rectTransform", rectTransform);
    v.Field("visual", visual);
    v.Field("distanceText", distanceText);
}

void TransformIndicatorUI::SetLimits(Engine::RectTransform* newLimits) {
    limits.Reset(newLimits);
    // Passing null clears the reference but keeps the corners last stored, so clamping goes on
    // with the old rectangle.
    if (!newLimits) return;
    auto corners = newLimits->GetWorldCorners();  // lower-left, upper-left, upper-right, lower-right
    // The corners are copied, so a later move or resize of the rectangle takes effect only after
    // another SetLimits call.
    bottomLeft = corners[0];
    upperRight = corners[2];
}

bool TransformIndicatorUI::IsOffscreen(Engine::Vec3 p) const {
    Engine::Vec2 screen = ScreenSize(GetRuntime());
    // A point exactly on a screen edge still counts as on screen.
    return p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y;
}

void TransformIndicatorUI::LookAt(Engine::Vec3 p) {
    if (!visual) return;
    Engine::Vec3 pivot = limits ? limits->GetTransform().GetPosition() : Engine::Vec3{};
    // The angle runs counter-clockwise from the x axis: with the pivot at (100, 100) and p at
    // (100, 300) it is 90 degrees.
    float angle = std::atan2(p.y - pivot.y, p.x - pivot.x) * Engine::RAD2DEG;
    visual->GetTransform().SetRotation(Engine::Quat::Euler(0, 0, angle));
}

void TransformIndicatorUI::Follow(Engine::Vec3 p) {
    if (!rectTransform) return;
    // Only x and y are clamped: with limits from 0 to 1920, an x of 2500 becomes 1920, while z
    // passes through.
    rectTransform->GetTransform().SetPosition({Engine::Mathf::Clamp(p.x, bottomLeft.x, upperRight.x),
                                               Engine::Mathf::Clamp(p.y, bottomLeft.y, upperRight.y), p.z});
}

float TransformIndicatorUI::TargetDistance() const {
    Engine::Camera* camera = Engine::Camera::Main(GetRuntime());
    if (!camera || !target) return 0;
    Engine::Vec2 screen = ScreenSize(GetRuntime());
    // The distance is measured from the world point at the middle of the screen with depth 0, not
    // from the marker.
    Engine::Vec3 centre = camera->ScreenToWorldPoint({screen.x * 0.5f, screen.y * 0.5f, 0});
    return Engine::Vec3::Distance(centre, target->GetPosition());
}

void TransformIndicatorUI::UpdateDistanceView() {
    if (!distanceText) return;
    float d = TargetDistance();
    if (auto* label = distanceText->GetComponent<Engine::RectTransform>()) {
        float labelWidth = label->GetSize().x;
        float arrowWidth = visual ? visual->GetSize().x : 0;
        // A label 60 wide and an arrow 20 wide give x = -30 - 10 = -40. A missing arrow counts as
        // width 0.
        label->SetAnchoredPosition({-0.5f * labelWidth - 0.5f * arrowWidth, 0});
    }
    // Upright whatever the arrow's angle.
    distanceText->GetTransform().SetRotation(Engine::Quat::Identity());
    distanceText->SetText(fmt::format("{}m ", Engine::Mathf::RoundToInt(d)));
}

void TransformIndicatorUI::LateUpdate() {
    if (!target) return;
    Engine::Camera* camera = Engine::Camera::Main(GetRuntime());
    if (!camera) return;
    Engine::Vec3 p = camera->WorldToScreenPoint(target->GetPosition());
    if (visual) visual->GetGameObject().SetActive(IsOffscreen(p));
    // The arrow gets the unclamped point, so it aims at the real target position and not at the
    // marker's place on the border.
    LookAt(p);
    Follow(p);
    UpdateDistanceView();
}
