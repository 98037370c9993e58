#pragma once
// A trail behind a moving object: the positions its transform passed through during the
// last `time` seconds of game time, drawn from the head (gradient time 0, startWidth) to the
// tail (gradient time 1, endWidth).

#include <vector>

#include "platform/render/Gradient.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Math.h"

namespace Engine {

class FieldVisitor;

class TrailRenderer : public Renderer {
public:
    float time = 0.5f;               // seconds a point lives
    float startWidth = 0.2f;         // world units at the head
    float endWidth = 0.0f;           // world units at the tail
    float minVertexDistance = 0.05f; // world units the object moves before a new point
    bool emitting = true;
    Gradient colorGradient;

    struct Point {
        Vec3 position;
        float birth;  // game clock time
    };
    // Oldest first; the head (the object's current position) is not among them.
    const std::vector<Point>& Points() const { return m_points; }
    int GetPositionCount() const { return int(m_points.size()); }
    void Clear() { m_points.clear(); }

    void OnEnable() override;
    void LateUpdate() override;
    void VisitFields(FieldVisitor& v);

private:
    std::vector<Point> m_points;
};

}  // namespace Engine
