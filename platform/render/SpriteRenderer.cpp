#include "platform/render/SpriteRenderer.h"

#include "platform/render/RenderFields.h"

namespace Engine {

SpriteRenderer::SpriteRenderer() { m_material.SetFloat(Material::AMOUNT, 1.0f); }

float SpriteRenderer::Amount() const {
    // Computed at compile time, so reading the amount does no name lookup for the id.
    static constexpr int AMOUNT_ID = Shader::PropertyToID(Material::AMOUNT);
    return m_material.GetFloat(AMOUNT_ID, 1.0f);
}

void SpriteRenderer::VisitFields(FieldVisitor& v) {
    v.Field("shape", shape);
    v.Field("size", size, {.min = 0, .max = 1e5});
    v.Field("offset", offset, {.min = -1e6, .max = 1e6});
    v.Field("points", points, {.min = -1e6, .max = 1e6, .maxCount = 256});
    v.Field("color", color);
    v.Field("spikes", spikes, {.min = 3, .max = 64});
    v.Field("innerRadius", innerRadius, {.min = 0, .max = 1});
    v.Field("sortingOrder", sortingOrder, SORTING_ORDER_LIMITS);
    v.Field("material", m_material);
}

}  // namespace Engine
