#pragma once
// Scales the canvas beside it: a constant factor, or by the screen's size against a reference
// resolution (matching width, height or a blend of both in log space, or fitting the whole
// reference in or around the screen).

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class CanvasScaler : public Behaviour {
public:
    ScaleMode GetUiScaleMode() const { return m_uiScaleMode; }
    void SetUiScaleMode(ScaleMode mode) { m_uiScaleMode = mode; Changed(); }
    float GetScaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(float factor) { m_scaleFactor = factor; Changed(); }
    Vec2 GetReferenceResolution() const { return m_referenceResolution; }
    void SetReferenceResolution(Vec2 resolution) { m_referenceResolution = resolution; Changed(); }
    ScreenMatchMode GetScreenMatchMode() const { return m_screenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode mode) { m_screenMatchMode = mode; Changed(); }
    // 0 matches the width, 1 the height.
    float GetMatchWidthOrHeight() const { return m_matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float match) { m_matchWidthOrHeight = match; Changed(); }

    // The factor for a screen of this size in pixels; 1 for unusable settings (logged once).
    float ScaleFor(Vec2 screenSize);

    void OnEnable() override { Changed(); }
    void OnDisable() override { Changed(); }
    void VisitFields(FieldVisitor& v);

private:
    void Changed();

    ScaleMode m_uiScaleMode = ScaleMode::ConstantPixelSize;
    float m_scaleFactor = 1;
    Vec2 m_referenceResolution{800, 600};
    ScreenMatchMode m_screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_matchWidthOrHeight = 0;
    bool m_warned = false;
};

}  // namespace Engine
