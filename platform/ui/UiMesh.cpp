#include "platform/ui/UiMesh.h"

#include "platform/ui/GlyphAtlas.h"

namespace Engine {

void UiMesh::Clear() {
    for (Batch& b : m_batches) {
        b.vertices.clear();
        b.indices.clear();
    }
    m_used = 0;
}

UiMesh::Batch& UiMesh::ForPage(int page) {
    if (m_used > 0 && (page < 0 || m_batches[m_used - 1].page == page)) return m_batches[m_used - 1];
    if (m_used == m_batches.size()) m_batches.emplace_back();
    Batch& b = m_batches[m_used++];
    b.page = page < 0 ? 0 : page;
    return b;
}

void UiMesh::AddQuad(const Vec2 corners[4], Color color) {
    AddConvex(corners, 4, color);
}

void UiMesh::AddConvex(const Vec2* points, int count, Color color) {
    if (count < 3) return;
    Batch& b = ForPage(-1);
    int base = int(b.vertices.size());
    Vec2 uv = GlyphAtlas::WhiteUv();
    for (int i = 0; i < count; ++i) b.vertices.push_back({points[i], color, uv});
    for (int i = 1; i + 1 < count; ++i) {
        b.indices.push_back(base);
        b.indices.push_back(base + i);
        b.indices.push_back(base + i + 1);
    }
}

void UiMesh::AddTexturedQuad(int page, const Vec2 corners[4], Vec2 uvLowerLeft, Vec2 uvUpperRight, Color color) {
    Batch& b = ForPage(page);
    int base = int(b.vertices.size());
    b.vertices.push_back({corners[0], color, {uvLowerLeft.x, uvLowerLeft.y}});
    b.vertices.push_back({corners[1], color, {uvLowerLeft.x, uvUpperRight.y}});
    b.vertices.push_back({corners[2], color, {uvUpperRight.x, uvUpperRight.y}});
    b.vertices.push_back({corners[3], color, {uvUpperRight.x, uvLowerLeft.y}});
    for (int i : {0, 1, 2, 0, 2, 3}) b.indices.push_back(base + i);
}

size_t UiMesh::TriangleCount() const {
    size_t n = 0;
    for (size_t i = 0; i < m_used; ++i) n += m_batches[i].indices.size() / 3;
    return n;
}

}  // namespace Engine
