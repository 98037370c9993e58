/*
 * Bounds-checked access to single points of a line, plus their conversion to world space. Neither
 * SetPosition nor GetPosition grows the list, so it must have its size before points are written.
 * WorldPosition builds on GetPosition and applies the object's transform only when useWorldSpace
 * is off.
 */
#include "platform/render/LineRenderer.h"

#include <fmt/format.h>

#include "platform/render/RenderFields.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

void LineRenderer::SetPosition(int index, Vec3 position) {
    if (index < 0 || size_t(index) >= positions.size()) {
        GetRuntime().Log().Error(fmt::format("LineRenderer.SetPosition index {} out of bounds (count {})", index,
                                             positions.size()), this);
        return;
    }
    positions[size_t(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
    // Unlike SetPosition, a bad index is not logged here; WorldPosition then treats the default
    // point like a stored one.
    if (index < 0 || size_t(index) >= positions.size()) return {};
    return positions[size_t(index)];
}

Vec3 LineRenderer::WorldPosition(int index) const {
    Vec3 p = GetPosition(index);
    return useWorldSpace ? p : GetTransform().TransformPoint(p);
}

void LineRenderer::VisitFields(FieldVisitor& v) {
    v.Field("positions", positions, {.min = -1e6, .max = 1e6});
    v.Field("startWidth", startWidth, {.min = 0, .max = 1e3});
    v.Field("endWidth", endWidth, {.min = 0, .max = 1e3});
    v.Field("startColor", startColor);
    v.Field("endColor", endColor);
    v.Field("useWorldSpace", useWorldSpace);
    v.Field("loop", loop);
    v.Field("sortingOrder", sortingOrder, SORTING_ORDER_LIMITS);
}

}  // namespace Engine
