#pragma once
// A polyline of points with a width that runs from startWidth to endWidth and a colour from
// startColor to endColor. Points are world positions (or local to the object when
// useWorldSpace is off); `loop` closes the line. Hidden while disabled.

#include <vector>

#include "platform/render/Renderer.h"
#include "platform/runtime/Math.h"

namespace Engine {

class FieldVisitor;

class LineRenderer : public Renderer {
public:
    std::vector<Vec3> positions;
    float startWidth = 0.1f;     // world units
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();
    bool useWorldSpace = true;
    bool loop = false;

    int GetPositionCount() const { return int(positions.size()); }
    // New points start at the origin; a negative count means none.
    void SetPositionCount(int count) { positions.resize(count > 0 ? size_t(count) : 0); }
    // Out-of-range indices are ignored (logged), like the engine's line component.
    void SetPosition(int index, Vec3 position);
    Vec3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vec3>& points) { positions = points; }
    const std::vector<Vec3>& GetPositions() const { return positions; }
    void SetWidth(float start, float end) { startWidth = start, endWidth = end; }
    void SetColor(Color c) { startColor = endColor = c; }
    // The point in world space.
    Vec3 WorldPosition(int index) const;

    void VisitFields(FieldVisitor& v);
};

}  // namespace Engine
