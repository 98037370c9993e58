#include "game/match/ArenaCreator.h"

#include <cmath>

#include "platform/runtime/Log.h"

void ArenaCreator::UpdateEllipse() {
    if (!lineRenderer) lineRenderer.Reset(GetComponent<Engine::LineRenderer>());
    if (!edgeCollider) edgeCollider.Reset(GetComponent<Engine::EdgeCollider2D>());
    if (!lineRenderer || resolution <= 0) {
        Engine::Debug::LogWarning("ArenaCreator needs a line renderer and a positive resolution", this);
        return;
    }
    lineRenderer->SetPositionCount(resolution + 3);
    lineRenderer->SetWidth(width, width);
    // Once around counter-clockwise, one step further, then back to angle 0: the band's ends overlap.
    AddPointToLineRenderer(0, 0);
    for (int i = 1; i <= resolution + 1; ++i)
        AddPointToLineRenderer(float(i) / float(resolution) * 2.0f * 3.1415927f, i);
    AddPointToLineRenderer(0, resolution + 2);

    if (!edgeCollider) return;
    Engine::Vec3 centre = GetTransform().GetPosition();
    std::vector<Engine::Vec2> points;
    points.reserve(size_t(resolution + 3));
    for (const Engine::Vec3& q : lineRenderer->GetPositions()) {
        Engine::Vec3 u = (q - centre).Normalized();
        points.push_back({q.x - u.x * width * 0.5f, q.y - u.y * width * 0.5f});
    }
    edgeCollider->SetPoints(std::move(points));
}

void ArenaCreator::AddPointToLineRenderer(float angle, int index) {
    float a = rotationAngle * Engine::DEG2RAD;
    float x = radius.x * std::cos(angle);
    float y = radius.y * std::sin(angle);
    lineRenderer->SetPosition(index, {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0});
}
