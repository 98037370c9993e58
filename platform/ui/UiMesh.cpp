/*
 * Collects a frame's triangles as pieces and regroups them into batches by texture without
 * changing what covers what. A frame runs Clear, then BeginElement and the Add calls for each
 * graphic, then one Finish; a second Finish without Clear would append every piece again. The Add
 * calls write to shared vertex and index arrays, and a piece is a range in both. Finish copies
 * those ranges into batches in sorted order.
 */
#include "platform/ui/UiMesh.h"

#include <algorithm>

namespace Engine {

namespace {

bool Overlap(const Rect& a, const Rect& b) {
    // Strict comparisons: boxes that only share an edge do not overlap, so bars laid side by side
    // can stay at one depth.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void UiMesh::Clear() {
    m_vertices.clear();
    m_indices.clear();
    m_pieces.clear();
    m_newElement = true;
    // Batches past m_batchCount were never filled this frame and are already empty. The used ones
    // are emptied but not destroyed, so their buffers are reused.
    for (size_t i = 0; i < m_batchCount; ++i) {
        m_batches[i].vertices.clear();
        m_batches[i].indices.clear();
    }
    m_batchCount = 0;
}

void UiMesh::BeginElement() {
    m_newElement = true;
}

UiMesh::Piece& UiMesh::PieceFor(int texture) {
    // Within one element, consecutive additions of one texture extend its piece (a text's glyphs).
    if (!m_newElement && !m_pieces.empty() && m_pieces.back().texture == texture) return m_pieces.back();
    m_newElement = false;
    // The new piece starts at the current end of both arrays. Only the last piece ever grows,
    // which keeps each range contiguous.
    Piece piece{texture, m_vertices.size(), 0, m_indices.size(), 0, {}, 0};
    m_pieces.push_back(piece);
    return m_pieces.back();
}

void UiMesh::Grow(Piece& piece, Vec2 p) {
    // The first point sets the box outright; merging it with the zero rectangle would stretch the
    // box to the screen origin.
    if (piece.vertexCount == 0) {
        piece.bounds = {p.x, p.y, 0, 0};
        return;
    }
    Rect& b = piece.bounds;
    float x0 = std::min(b.x, p.x), y0 = std::min(b.y, p.y);
    float x1 = std::max(b.x + b.width, p.x), y1 = std::max(b.y + b.height, p.y);
    b = {x0, y0, x1 - x0, y1 - y0};
}

void UiMesh::AddQuad(const Vec2 corners[4], Color color) {
    AddConvex(corners, 4, color);
}

void UiMesh::AddConvex(const Vec2* points, int count, Color color) {
    if (count < 3) return;
    Piece& piece = PieceFor(UNTEXTURED);
    // Indices count from the piece's first vertex, not from the start of the shape, because the
    // piece may already hold earlier shapes.
    int base = int(piece.vertexCount);
    for (int i = 0; i < count; ++i) {
        Grow(piece, points[i]);
        m_vertices.push_back({points[i], color, {}});
        ++piece.vertexCount;
    }
    // Fan from the upper-left corner of a quad: split along that diagonal, SDL's software
    // renderer fills a quad about twice as fast.
    const int first = count == 4 ? 1 : 0;
    // A quad gives triangles 1 2 3 and 1 3 0; a pentagon gives 0 1 2, 0 2 3 and 0 3 4.
    for (int i = 1; i + 1 < count; ++i) {
        m_indices.insert(m_indices.end(), {base + first, base + (first + i) % count, base + (first + i + 1) % count});
        piece.indexCount += 3;
    }
}

void UiMesh::AddTexturedQuad(int page, const Vec2 corners[4], Vec2 uvLowerLeft, Vec2 uvUpperRight, Color color) {
    Piece& piece = PieceFor(page);
    int base = int(piece.vertexCount);
    const Vec2 uv[4] = {uvLowerLeft, {uvLowerLeft.x, uvUpperRight.y}, uvUpperRight, {uvUpperRight.x, uvLowerLeft.y}};
    for (int i = 0; i < 4; ++i) {
        Grow(piece, corners[i]);
        m_vertices.push_back({corners[i], color, uv[i]});
        ++piece.vertexCount;
    }
    for (int i : {1, 2, 3, 1, 3, 0}) m_indices.push_back(base + i);  // as in AddConvex
    piece.indexCount += 6;
}

void UiMesh::Finish() {
    // Quadratic in the pieces, which number a few hundred on a busy HUD.
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        Piece& p = m_pieces[i];
        for (size_t j = 0; j < i; ++j) {
            const Piece& q = m_pieces[j];
            // A panel gets depth 0, its label 1 and a shape over the label 2, while a separate
            // panel elsewhere stays at 0 and joins the first panel's batch. Earlier pieces already
            // have their final depth here.
            if (Overlap(p.bounds, q.bounds)) p.depth = std::max(p.depth, q.depth + (q.texture != p.texture ? 1 : 0));
        }
    }
    m_order.resize(m_pieces.size());
    for (size_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
    // Within a depth, untextured shapes first, then pages in order; drawing order within each.
    std::stable_sort(m_order.begin(), m_order.end(), [this](size_t a, size_t b) {
        const Piece& pa = m_pieces[a];
        const Piece& pb = m_pieces[b];
        if (pa.depth != pb.depth) return pa.depth < pb.depth;
        // UNTEXTURED is -1, so shapes sort ahead of page 0.
        return pa.texture < pb.texture;
    });
    for (size_t index : m_order) {
        const Piece& p = m_pieces[index];
        // Only neighbours in the sorted order are merged, so one texture can own several batches
        // when another must be drawn between them.
        if (m_batchCount == 0 || m_batches[m_batchCount - 1].texture != p.texture) {
            if (m_batchCount == m_batches.size()) m_batches.emplace_back();
            m_batches[m_batchCount++].texture = p.texture;
        }
        Batch& batch = m_batches[m_batchCount - 1];
        int base = int(batch.vertices.size());
        batch.vertices.insert(batch.vertices.end(), m_vertices.begin() + long(p.firstVertex),
                              m_vertices.begin() + long(p.firstVertex + p.vertexCount));
        // Moves piece-relative indices to the piece's place in the batch: index 2 of a piece
        // appended after 40 vertices becomes 42.
        for (size_t k = 0; k < p.indexCount; ++k) batch.indices.push_back(base + m_indices[p.firstIndex + k]);
    }
}

size_t UiMesh::TriangleCount() const {
    size_t n = 0;
    for (size_t i = 0; i < m_batchCount; ++i) n += m_batches[i].indices.size() / 3;
    return n;
}

}  // namespace Engine
