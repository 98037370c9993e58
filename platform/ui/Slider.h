#pragma once
// A slider: a value between a minimum and a maximum (optionally whole numbers), shown by a fill
// rectangle whose anchors (or, for a filled image, fill amount) follow the value and by an
// optional handle. Dragging the pointer on it sets the value when it is interactable.

#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class RectTransform;

class Slider : public Selectable {
public:
    Slider() : m_onValueChanged(this) {}

    float GetMinValue() const { return m_minValue; }
    void SetMinValue(float value);
    float GetMaxValue() const { return m_maxValue; }
    void SetMaxValue(float value);
    bool GetWholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool whole);
    SliderDirection GetDirection() const { return m_direction; }
    void SetDirection(SliderDirection direction);

    float GetValue() const { return m_value; }
    // Clamped to the range (and rounded for whole numbers); notifies when the value changes.
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // The value's place in the range, 0..1 (0 for an empty range).
    float GetNormalizedValue() const;
    void SetNormalizedValue(float normalized);

    RectTransform* GetFillRect() const { return m_fillRect.Get(); }
    void SetFillRect(RectTransform* rect);
    RectTransform* GetHandleRect() const { return m_handleRect.Get(); }
    void SetHandleRect(RectTransform* rect);

    UiEvent<float>& OnValueChanged() { return m_onValueChanged; }

    void OnEnable() override;
    void OnPointerDown(Vec2 position) override { DragTo(position); }
    void OnPointerDrag(Vec2 position) override { DragTo(position); }
    void VisitFields(FieldVisitor& v);

private:
    float ClampValue(float value) const;
    void Set(float value, bool notify);
    void UpdateVisuals();
    void DragTo(Vec2 screenPoint);
    bool Reversed() const;
    int Axis() const;

    float m_minValue = 0;
    float m_maxValue = 1;
    bool m_wholeNumbers = false;
    float m_value = 0;
    SliderDirection m_direction = SliderDirection::LeftToRight;
    Ref<RectTransform> m_fillRect;
    Ref<RectTransform> m_handleRect;
    UiEvent<float> m_onValueChanged;
};

}  // namespace Engine
