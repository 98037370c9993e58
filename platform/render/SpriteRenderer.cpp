#include "platform/render/SpriteRenderer.h"

#include "platform/render/RenderFields.h"

namespace Engine {

SpriteRenderer::SpriteRenderer() { m_material.SetFloat(Material::AMOUNT, 1.0f); }

float SpriteRenderer::Amount() const {
    static constexpr int AMOUNT_ID = Shader::PropertyToID(Material::AMOUNT);
    return m_material.GetFloat(AMOUNT_ID, 1.0f);
}

void SpriteRenderer::VisitFields(FieldVisitor& v) {
    v.Field("shape", shape);
    v.Field("size", size);
    v.Field("offset", offset);
    v.Field("points", points);
    v.Field("color", color);
    v.Field("sortingOrder", sortingOrder);
    v.Field("material", m_material);
}

}  // namespace Engine
