#include "platform/render/Overlay.h"

#include <algorithm>

namespace Engine {

int RenderOverlays::Add(OverlayDraw draw, int order) {
    int id = m_nextId++;
    Entry entry{id, order, std::move(draw)};
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), order,
                               [](int o, const Entry& e) { return o < e.order; });
    m_entries.insert(at, std::move(entry));
    return id;
}

void RenderOverlays::Remove(int id) {
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

void RenderOverlays::DrawAll(OverlayCanvas& canvas) {
    // By id, so an overlay may add or remove overlays while drawing; removed ones are skipped.
    m_drawing.clear();
    for (const Entry& e : m_entries) m_drawing.push_back(e.id);
    for (int id : m_drawing) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it != m_entries.end() && it->draw) {
            OverlayDraw draw = it->draw;  // the entry may go away while it runs
            draw(canvas);
        }
    }
}

}  // namespace Engine
