#pragma once
// Glyph bitmaps packed into a few large pages (white, coverage in alpha), so that all text
// draws from one texture. Pages live in memory; the painter uploads a page to its texture
// when its version changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/Math.h"

struct SDL_Surface;

namespace Engine {

// Where a bitmap sits in the atlas, in pixels of its page.
struct AtlasRegion {
    int page = -1;
    int x = 0, y = 0, width = 0, height = 0;
};

class GlyphAtlas {
public:
    static constexpr int PAGE_SIZE = 1024;
    static constexpr int MAX_PAGES = 8;

    GlyphAtlas();
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Copies `area` of an ARGB bitmap in. False when it does not fit (too large, or all pages full).
    bool Add(SDL_Surface* bitmap, int areaX, int areaY, int width, int height, AtlasRegion& out);

    int PageCount() const { return int(m_pages.size()); }
    SDL_Surface* PageSurface(int page) const { return m_pages[size_t(page)].surface; }
    uint64_t PageVersion(int page) const { return m_pages[size_t(page)].version; }

private:
    struct Page {
        SDL_Surface* surface = nullptr;
        int shelfY = 0, shelfHeight = 0, cursorX = 0;
        uint64_t version = 1;
    };
    bool AddPage();
    bool PlaceOnPage(Page& page, int width, int height, int& x, int& y);

    std::vector<Page> m_pages;
};

}  // namespace Engine
