#pragma once
// A filled shape over the element's rectangle: a rectangle, an ellipse or an arrow pointing
// along +x, in one colour. A filled image shows only a part of its shape, from one edge.

#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class Image : public Graphic {
public:
    ImageType GetType() const { return m_type; }
    void SetType(ImageType type) { m_type = type; }
    ImageShape GetShape() const { return m_shape; }
    void SetShape(ImageShape shape) { m_shape = shape; }
    FillMethod GetFillMethod() const { return m_fillMethod; }
    void SetFillMethod(FillMethod method) { m_fillMethod = method; }
    // 0 fills from the left (or bottom) edge, 1 from the right (or top).
    int GetFillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(int origin) { m_fillOrigin = origin == 0 ? 0 : 1; }
    // The shown part of a filled image, 0..1.
    float GetFillAmount() const { return m_fillAmount; }
    void SetFillAmount(float amount) { m_fillAmount = Mathf::Clamp01(amount); }

    // The shape's outline in the element's own space, cut to the fill (empty when nothing shows).
    std::vector<Vec2> LocalOutline();

    void Paint(PaintContext& context) override;
    void VisitFields(FieldVisitor& v);

private:
    ImageType m_type = ImageType::Simple;
    ImageShape m_shape = ImageShape::Rectangle;
    FillMethod m_fillMethod = FillMethod::Horizontal;
    int m_fillOrigin = 0;
    float m_fillAmount = 1;
};

}  // namespace Engine
