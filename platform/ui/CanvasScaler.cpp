/*
 * Turns a screen size into one canvas scale factor, either the fixed one or one derived from the
 * screen's ratio to the reference resolution. Each setting change, enable or disable invalidates
 * the layout, so rectangles are measured again with the new factor.
 */
#include "platform/ui/CanvasScaler.h"

#include <cmath>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

float CanvasScaler::ScaleFor(Vec2 screen) {
    float scale = 1;
    if (m_uiScaleMode == ScaleMode::ConstantPixelSize) {
        scale = m_scaleFactor;
    } else if (m_referenceResolution.x > 0 && m_referenceResolution.y > 0 && screen.x > 0 && screen.y > 0) {
        float byWidth = screen.x / m_referenceResolution.x;
        float byHeight = screen.y / m_referenceResolution.y;
        switch (m_screenMatchMode) {
            case ScreenMatchMode::MatchWidthOrHeight: {
                // Blending in log space keeps a 2x wider and a 2x narrower screen symmetric.
                float match = Mathf::Clamp01(m_matchWidthOrHeight);
                // Ratios 2 and 0.5 at match 0.5 have logs 1 and -1, which blend to 0 and so to
                // scale 1; a plain average would give 1.25.
                scale = std::exp2(Mathf::LerpUnclamped(std::log2(byWidth), std::log2(byHeight), match));
                break;
            }
            // An 800x600 reference on 1600x900 has ratios 2 and 1.5; the smaller keeps the whole
            // reference visible.
            case ScreenMatchMode::Expand: scale = std::min(byWidth, byHeight); break;
            case ScreenMatchMode::Shrink: scale = std::max(byWidth, byHeight); break;
        }
    } else {
        scale = 0;  // an empty reference resolution
    }
    // The negated comparison also catches NaN, which a test for scale <= 0 would let through.
    if (!(scale > 0) || !std::isfinite(scale)) {
        if (!m_warned) Debug::LogWarning("canvas scaler settings give no usable scale; using 1", this);
        m_warned = true;
        return 1;
    }
    return scale;
}

void CanvasScaler::Changed() {
    GetRuntime().Static<UiSystem>().InvalidateLayout();
}

void CanvasScaler::VisitFields(FieldVisitor& v) {
    v.Field("uiScaleMode", m_uiScaleMode);
    v.Field("scaleFactor", m_scaleFactor, {.min = 0.01, .max = 100});
    v.Field("referenceResolution", m_referenceResolution, {.min = 1, .max = 1e5});
    v.Field("screenMatchMode", m_screenMatchMode);
    v.Field("matchWidthOrHeight", m_matchWidthOrHeight, {.min = 0, .max = 1});
}

}  // namespace Engine
