/*
 * Packs bitmaps into fixed-size pages in rows, called shelves, filled left to right and stacked
 * downward. Only the newest page takes new bitmaps; when one does not fit there, a new page is
 * opened until the limit is reached. Each successful copy raises the page's version, which tells
 * readers that their copy of the page is stale.
 */
#include "platform/ui/GlyphAtlas.h"

#include <SDL2/SDL.h>

namespace Engine {

namespace {
constexpr int GAP = 1;  // transparent pixels between bitmaps, so filtering never bleeds
}

GlyphAtlas::GlyphAtlas() = default;

GlyphAtlas::~GlyphAtlas() {
    for (Page& page : m_pages) SDL_FreeSurface(page.surface);
}

bool GlyphAtlas::AddPage() {
    if (int(m_pages.size()) >= MAX_PAGES) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, PAGE_SIZE, PAGE_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    // Cleared to transparent, since the gaps are never written afterwards.
    SDL_FillRect(surface, nullptr, 0);
    Page page;
    page.surface = surface;
    m_pages.push_back(page);
    return true;
}

bool GlyphAtlas::PlaceOnPage(Page& page, int width, int height, int& x, int& y) {
    // After a 1000 pixel bitmap the cursor is at 1001, so one 30 wide would end at 1031 and starts
    // a new shelf.
    if (page.cursorX + width > PAGE_SIZE) {  // next shelf
        page.shelfY += page.shelfHeight + GAP;
        page.shelfHeight = 0;
        page.cursorX = 0;
    }
    if (page.shelfY + height > PAGE_SIZE || width > PAGE_SIZE) return false;
    x = page.cursorX;
    y = page.shelfY;
    page.cursorX += width + GAP;
    page.shelfHeight = std::max(page.shelfHeight, height);
    return true;
}

bool GlyphAtlas::Add(SDL_Surface* bitmap, int areaX, int areaY, int width, int height, AtlasRegion& out) {
    if (!bitmap || width <= 0 || height <= 0 || width > PAGE_SIZE || height > PAGE_SIZE) return false;
    if (m_pages.empty() && !AddPage()) return false;
    int x = 0, y = 0;
    if (!PlaceOnPage(m_pages.back(), width, height, x, y)) {
        if (!AddPage() || !PlaceOnPage(m_pages.back(), width, height, x, y)) return false;
    }
    // Fetched again here because adding a page can reallocate the vector.
    Page& page = m_pages.back();
    SDL_Rect from{areaX, areaY, width, height};
    SDL_Rect to{x, y, width, height};
    // The mode stays set on the caller's bitmap after the copy.
    SDL_SetSurfaceBlendMode(bitmap, SDL_BLENDMODE_NONE);  // copy coverage as it is
    if (SDL_BlitSurface(bitmap, &from, page.surface, &to) != 0) return false;
    ++page.version;
    out = {int(m_pages.size()) - 1, x, y, width, height};
    return true;
}

}  // namespace Engine
