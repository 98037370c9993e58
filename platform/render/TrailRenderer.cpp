/*
 * Records where an object has been as a list of timed points. LateUpdate drops expired points
 * first and then may add one, so the list stays ordered by age.
 */
#include "platform/render/TrailRenderer.h"

#include <algorithm>

#include "platform/render/RenderFields.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    m_points.clear();  // a trail does not jump from where the object was when it was hidden
}

void TrailRenderer::LateUpdate() {
    float now = GetRuntime().Time().time;
    // Points are oldest first, so the first living one ends the expired range; if none lives, all
    // go. With time 0.5 at clock 10, a point born at 9.5 is dropped and one born at 9.75 stays.
    auto expired = std::find_if(m_points.begin(), m_points.end(), [&](const Point& p) { return now - p.birth < time; });
    m_points.erase(m_points.begin(), expired);
    // Checked after the expiry, so a trail that stopped emitting still runs out.
    if (!emitting) return;
    Vec3 here = GetTransform().GetPosition();
    // Squaring would turn a negative distance into a positive one.
    float minDistance = std::max(minVertexDistance, 0.0f);
    if (m_points.empty() || (here - m_points.back().position).SqrLength() >= minDistance * minDistance)
        m_points.push_back({here, now});
}

void TrailRenderer::VisitFields(FieldVisitor& v) {
    v.Field("time", time, {.min = 0, .max = 60});
    v.Field("startWidth", startWidth, {.min = 0, .max = 1e3});
    v.Field("endWidth", endWidth, {.min = 0, .max = 1e3});
    v.Field("minVertexDistance", minVertexDistance, {.min = 0, .max = 1e5});
    v.Field("emitting", emitting);
    v.Field("colorGradient", colorGradient);
    v.Field("sortingOrder", sortingOrder, SORTING_ORDER_LIMITS);
}

}  // namespace Engine
