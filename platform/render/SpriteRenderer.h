#pragma once
// A sprite drawn as a filled shape in world units on its object's transform: a box, a
// capsule (rounded along its longer side), a circle (an ellipse for unequal sizes) or a
// polygon of local points, or a star: `spikes` points on the ellipse of `size`, with the notches
// between them at `innerRadius` of the way out. Its own material instance carries "_Amount", which fades it.

#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Math.h"

namespace Engine {

class FieldVisitor;

enum class SpriteShape { Box, Capsule, Circle, Polygon, Star };

class SpriteRenderer : public Renderer {
public:
    SpriteShape shape = SpriteShape::Box;
    Vec2 size{1, 1};             // world units before the transform's scale
    Vec2 offset;                 // local centre of the shape
    std::vector<Vec2> points;    // polygon outline, local units, either winding
    Color color = Color::White();
    int spikes = 8;              // star points
    float innerRadius = 0.6f;    // star notches, as a share of the outer radius

    SpriteRenderer();

    // This sprite's own material (never shared with another sprite).
    Material& GetMaterial() { return m_material; }
    const Material& GetMaterial() const { return m_material; }
    // "_Amount" of the material: 1 whole, 0 gone.
    float Amount() const;

    void VisitFields(FieldVisitor& v);

private:
    Material m_material;
};

}  // namespace Engine
