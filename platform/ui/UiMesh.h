#pragma once
// The triangles of one drawn UI frame, in screen pixels (origin lower-left), sorted into as
// few batches as drawing order allows. Each graphic adds pieces: untextured shapes, or glyphs
// of one atlas page. A piece must be drawn after every earlier piece it overlaps; pieces that
// overlap nothing of another texture may join an earlier batch of their own texture. So a HUD
// of bars, markers and labels becomes one batch of shapes and one of text, not one per switch.
//
//   depth(piece) = max over earlier overlapping pieces q of depth(q) + (texture differs ? 1 : 0)
//   batches      = pieces sorted by (depth, texture, order), runs of one texture merged

#include <vector>

#include "platform/render/Overlay.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class UiMesh {
public:
    static constexpr int UNTEXTURED = -1;

    struct Batch {
        int texture = UNTEXTURED;  // atlas page, or UNTEXTURED
        std::vector<OverlayVertex> vertices;
        std::vector<int> indices;
    };

    void Clear();
    // What follows belongs to the next graphic.
    void BeginElement();
    // Corners lower-left, upper-left, upper-right, lower-right.
    void AddQuad(const Vec2 corners[4], Color color);
    // A convex outline as a fan around its first point.
    void AddConvex(const Vec2* points, int count, Color color);
    // A quad of an atlas page: uv of the lower-left and upper-right corners (v = 0 at the top row).
    void AddTexturedQuad(int page, const Vec2 corners[4], Vec2 uvLowerLeft, Vec2 uvUpperRight, Color color);
    // Ends the frame's pieces and sorts them into batches.
    void Finish();

    size_t BatchCount() const { return m_batchCount; }
    const Batch& GetBatch(size_t index) const { return m_batches[index]; }
    size_t TriangleCount() const;

private:
    struct Piece {
        int texture;
        size_t firstVertex, vertexCount;
        size_t firstIndex, indexCount;  // indices relative to firstVertex
        Rect bounds;
        int depth = 0;
    };
    Piece& PieceFor(int texture);
    void Grow(Piece& piece, Vec2 point);

    std::vector<OverlayVertex> m_vertices;
    std::vector<int> m_indices;
    std::vector<Piece> m_pieces;
    std::vector<size_t> m_order;
    std::vector<Batch> m_batches;  // kept between frames for their memory
    size_t m_batchCount = 0;
    bool m_newElement = true;
};

}  // namespace Engine
