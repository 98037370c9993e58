/*
 * Fits a canvas to the screen. The outermost canvas supplies the scale, and PlaceOnScreen centres
 * the transform and sizes the rect so that size times scale covers the screen. Enabling and
 * disabling add the canvas to UiSystem and remove it.
 */
#include "platform/ui/Canvas.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

bool Canvas::IsRootCanvas() const {
    for (const Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
        if (t->GetGameObject().GetComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::GetRootCanvas() {
    Canvas* root = this;
    // Climbs to the top without stopping at a hit, so the outermost canvas wins.
    for (const Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
        if (Canvas* c = t->GetGameObject().GetComponent<Canvas>()) root = c;
    return root;
}

Vec2 Canvas::GetScreenSize() const {
    return GetRuntime().Static<UiSystem>().ScreenSize();
}

float Canvas::GetScaleFactor() {
    Canvas* root = GetRootCanvas();
    // A nested canvas takes the root's factor, and a scaler beside it is not read. The root finds
    // itself, so the recursion is one call deep.
    if (root != this) return root->GetScaleFactor();
    CanvasScaler* scaler = GetGameObject().GetComponent<CanvasScaler>();
    return scaler && scaler->IsEnabled() ? scaler->ScaleFor(GetScreenSize()) : 1.0f;
}

void Canvas::PlaceOnScreen(RectTransform& rect) {
    Vec2 screen = GetScreenSize();
    float scale = GetScaleFactor();
    Transform& t = GetTransform();
    t.SetPosition({screen.x * 0.5f, screen.y * 0.5f, t.GetPosition().z});
    t.SetRotation(Quat::Identity());
    // Divides out the parent's scale: for a scale of 2 under a parent at 0.5, the local scale is
    // 4. A parent scale near zero leaves the value undivided, which avoids infinities.
    Vec3 parentScale = t.GetParent() ? t.GetParent()->GetLossyScale() : Vec3::One();
    auto safeDiv = [](float v, float s) { return std::fabs(s) > 1e-9f ? v / s : v; };
    t.SetLocalScale({safeDiv(scale, parentScale.x), safeDiv(scale, parentScale.y), safeDiv(1, parentScale.z)});
    rect.m_pivot = {0.5f, 0.5f};
    rect.m_anchorMin = rect.m_anchorMax = {0, 0};
    // A screen of 1920 by 1080 at scale 2 gives a rect of 960 by 540.
    rect.m_size = rect.m_sizeDelta = screen / scale;
    rect.m_placed = true;
    rect.m_placedParent = t.GetParent();
    rect.m_appliedReference = {};
}

void Canvas::ForceUpdateCanvases(Runtime& runtime) {
    runtime.Static<UiSystem>().UpdateLayout();
}

void Canvas::Awake() {
    // The rect may have been placed before it knew it holds a canvas.
    GetRuntime().Static<UiSystem>().InvalidateLayout();
    RectTransform& rect = RequireRectTransform(GetGameObject());
    rect.SetOwnCanvas(this);
    rect.Sync();
}

void Canvas::OnEnable() {
    GetRuntime().Static<UiSystem>().AddCanvas(*this);
}

void Canvas::OnDisable() {
    GetRuntime().Static<UiSystem>().RemoveCanvas(*this);
}

}  // namespace Engine
