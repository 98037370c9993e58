#include "platform/ui/Graphic.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

Color Graphic::DrawColor(float groupAlpha) const {
    Color c = m_color * m_stateTint;
    c.a *= groupAlpha;
    return c;
}

RectTransform& Graphic::GetRectTransform() {
    return RequireRectTransform(GetGameObject());
}

void Graphic::Awake() {
    RequireRectTransform(GetGameObject());
}

void Graphic::VisitGraphicFields(FieldVisitor& v) {
    v.Field("color", m_color);
    v.Field("raycastTarget", m_raycastTarget);
}

}  // namespace Engine
