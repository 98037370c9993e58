#pragma once
// Glyph bitmaps packed into a few large pages (white, coverage in alpha), so that the whole UI
// draws from one texture: each page also holds a white block that untextured shapes sample.
// Pages live in memory; the painter uploads a page to its texture when its version changes.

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
    static constexpr int WHITE_BLOCK = 4;  // pixels, in the top-left corner of every page

    GlyphAtlas();
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Copies `area` of an ARGB bitmap in. False when it does not fit (too large, or all pages full).
    bool Add(SDL_Surface* bitmap, int areaX, int areaY, int width, int height, AtlasRegion& out);

    // Makes sure a first page (with its white block) exists; false when none can be made.
    bool EnsurePage() { return !m_pages.empty() || AddPage(); }
    int PageCount() const { return int(m_pages.size()); }
    SDL_Surface* PageSurface(int page) const { return m_pages[size_t(page)].surface; }
    uint64_t PageVersion(int page) const { return m_pages[size_t(page)].version; }

    // Texture coordinates (0..1, v = 0 at the top row) of the white block's centre.
    static Vec2 WhiteUv();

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
