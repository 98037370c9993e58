/*
 * Turns a value, a drag or a change of range into one clamped number, and shows that number by
 * moving the anchors of the fill and handle. Setters of the value and range go through Set, which
 * clamps, stores, redraws and then notifies. A drag takes the same path by way of
 * SetNormalizedValue, so listeners cannot tell it from a change made in code.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

namespace {
float& AxisOf(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

bool Slider::Reversed() const {
    return m_direction == SliderDirection::RightToLeft || m_direction == SliderDirection::TopToBottom;
}

int Slider::Axis() const {
    return m_direction == SliderDirection::LeftToRight || m_direction == SliderDirection::RightToLeft ? 0 : 1;
}

// The limits are sorted first, so a range with its minimum above its maximum still clamps. NaN and
// infinities become the lower limit.
float Slider::ClampValue(float value) const {
    float lo = std::min(m_minValue, m_maxValue), hi = std::max(m_minValue, m_maxValue);
    float v = Mathf::Clamp(std::isfinite(value) ? value : lo, lo, hi);
    return m_wholeNumbers ? Mathf::Round(v) : v;
}

// The visuals are updated even when the value stays the same, because the range may have moved
// under it. The event comes last, so a listener already reads the new value.
void Slider::Set(float value, bool notify) {
    float clamped = ClampValue(value);
    bool changed = clamped != m_value;
    m_value = clamped;
    UpdateVisuals();
    if (changed && notify) m_onValueChanged.Invoke(m_value);
}

void Slider::SetMinValue(float value) {
    m_minValue = value;
    Set(m_value, true);
}

void Slider::SetMaxValue(float value) {
    m_maxValue = value;
    Set(m_value, true);
}

void Slider::SetWholeNumbers(bool whole) {
    m_wholeNumbers = whole;
    Set(m_value, true);
}

void Slider::SetDirection(SliderDirection direction) {
    m_direction = direction;
    UpdateVisuals();
}

float Slider::GetNormalizedValue() const {
    if (Mathf::Approximately(m_minValue, m_maxValue)) return 0;
    return Mathf::InverseLerp(m_minValue, m_maxValue, m_value);
}

// Works for a descending range too: from 10 to 0, a normalized 0.25 gives 7.5.
void Slider::SetNormalizedValue(float normalized) {
    SetValue(Mathf::LerpUnclamped(m_minValue, m_maxValue, Mathf::Clamp01(normalized)));
}

void Slider::SetFillRect(RectTransform* rect) {
    m_fillRect.Reset(rect);
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
    m_handleRect.Reset(rect);
    UpdateVisuals();
}

// For a reversed direction n is measured from the opposite end. RightToLeft at 0.3 gives n = 0.7:
// the fill spans anchors 0.7 to 1 and the handle sits at 0.7. A filled image keeps full anchors
// and takes the unreversed value.
void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float n = Reversed() ? 1 - GetNormalizedValue() : GetNormalizedValue();
    if (RectTransform* fill = m_fillRect.Get()) {
        Vec2 anchorMin{0, 0}, anchorMax{1, 1};
        Image* image = fill->GetGameObject().GetComponent<Image>();
        if (image && image->GetType() == ImageType::Filled) {
            image->SetFillAmount(GetNormalizedValue());
        } else if (Reversed()) {
            AxisOf(anchorMin, axis) = n;
        } else {
            AxisOf(anchorMax, axis) = n;
        }
        fill->SetAnchors(anchorMin, anchorMax);
    }
    if (RectTransform* handle = m_handleRect.Get()) {
        Vec2 anchorMin{0, 0}, anchorMax{1, 1};
        // Equal anchors on this axis make the handle's length there its sizeDelta alone, so it
        // moves without stretching.
        AxisOf(anchorMin, axis) = n;
        AxisOf(anchorMax, axis) = n;
        handle->SetAnchors(anchorMin, anchorMax);
    }
}

void Slider::DragTo(Vec2 screenPoint) {
    if (!IsInteractable()) return;
    // The area the fill or handle moves in: their parent, else the slider itself.
    RectTransform* area = nullptr;
    if (RectTransform* handle = m_handleRect.Get()) area = handle->GetParentRect();
    if (!area)
        if (RectTransform* fill = m_fillRect.Get()) area = fill->GetParentRect();
    if (!area) area = GetGameObject().GetComponent<RectTransform>();
    if (!area) return;
    Rect r = area->GetRect();
    Vec2 local = area->GetTransform().InverseTransformPoint(Vec3(screenPoint)).XY();
    float length = Axis() == 0 ? r.width : r.height;
    if (std::fabs(length) < 1e-6f) return;
    // The area's pivot is the origin of its local space, hence the subtraction of the edge. With
    // width 200 and r.x = -100, local x 50 gives t = 0.75. A pointer beyond the area is clamped by
    // SetNormalizedValue.
    float t = Axis() == 0 ? (local.x - r.x) / r.width : (local.y - r.y) / r.height;
    SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::VisitFields(FieldVisitor& v) {
    VisitSelectableFields(v);
    v.Field("fillRect", m_fillRect);
    v.Field("handleRect", m_handleRect);
    v.Field("direction", m_direction);
    v.Field("minValue", m_minValue);
    v.Field("maxValue", m_maxValue);
    v.Field("wholeNumbers", m_wholeNumbers);
    v.Field("value", m_value);
    v.Field("onValueChanged", m_onValueChanged);
    // Must follow the limits and wholeNumbers, which the clamp uses. No event is sent on loading.
    if (v.IsReading()) m_value = ClampValue(m_value);
}

}  // namespace Engine
