#pragma once
// The triangles of one drawn UI frame, in screen pixels (origin lower-left), grouped into
// batches by atlas page. Untextured shapes sample the white block of whatever page the current
// batch uses, so shapes and text between them stay in one batch.

#include <vector>

#include "platform/render/Overlay.h"

namespace Engine {

class UiMesh {
public:
    struct Batch {
        int page = 0;
        std::vector<OverlayVertex> vertices;
        std::vector<int> indices;
    };

    void Clear();
    // Corners lower-left, upper-left, upper-right, lower-right.
    void AddQuad(const Vec2 corners[4], Color color);
    // A convex outline as a fan around its first point.
    void AddConvex(const Vec2* points, int count, Color color);
    // A textured quad: uv of the lower-left and upper-right corners (v = 0 at the top row).
    void AddTexturedQuad(int page, const Vec2 corners[4], Vec2 uvLowerLeft, Vec2 uvUpperRight, Color color);

    size_t BatchCount() const { return m_used; }
    const Batch& GetBatch(size_t index) const { return m_batches[index]; }
    size_t TriangleCount() const;

private:
    Batch& ForPage(int page);  // page < 0: whatever the current batch uses

    std::vector<Batch> m_batches;
    size_t m_used = 0;  // batches in use this frame; the rest keep their memory
};

}  // namespace Engine
