#pragma once
// The arena's boundary: a rotated ellipse drawn as a band of `width` by a line, and an edge
// collider along the band's inner edge. Built when the arena's scene loads.

#include "platform/assets/FieldVisitor.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/render/LineRenderer.h"

class ArenaCreator : public Engine::Behaviour {
public:
    Engine::Vec2 radius{1, 1};
    float width = 1;
    float rotationAngle = 45;
    int resolution = 500;
    Engine::Ref<Engine::LineRenderer> lineRenderer;
    Engine::Ref<Engine::EdgeCollider2D> edgeCollider;

    void UpdateEllipse();

    void Awake() override { UpdateEllipse(); }
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("radius", radius, {.min = 0, .max = 1e4});
        v.Field("width", width, {.min = 0, .max = 1e3});
        v.Field("rotationAngle", rotationAngle, {.min = -1e6, .max = 1e6});
        v.Field("resolution", resolution, {.min = 3, .max = 4096});
        v.Field("lineRenderer", lineRenderer);
        v.Field("edgeCollider", edgeCollider);
    }

private:
    void AddPointToLineRenderer(float angle, int index);
};
