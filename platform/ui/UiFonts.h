#pragma once
// The UI's fonts (DejaVu Sans, regular and bold, through SDL2_ttf) at pixel sizes, with glyph
// metrics for layout and glyph bitmaps in the atlas for drawing. Without a font file the
// metrics are estimated from the size (so layout still works headless) and nothing is drawn.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/UiTypes.h"

typedef struct _TTF_Font TTF_Font;

namespace Engine {

class Logger;

struct GlyphInfo {
    float advance = 0;      // pixels to the next pen position
    bool hasImage = false;  // false for blanks, and while no bitmap was made
    // The inked part relative to the pen at the line's top edge (y downward), in pixels.
    int inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0;
    AtlasRegion region;
    bool imageTried = false;
};

// One font at one pixel size.
struct FontFace {
    TTF_Font* font = nullptr;  // null: estimated metrics
    int pixelSize = 0;
    float height = 0;    // top of the tallest glyph to the bottom of the deepest
    float ascent = 0;
    float lineSkip = 0;  // baseline to baseline
    std::unordered_map<char32_t, GlyphInfo> glyphs;
};

class UiFonts {
public:
    static constexpr const char* DEFAULT_REGULAR_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* DEFAULT_BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr int MAX_PIXEL_SIZE = 256;  // larger text is drawn scaled up

    explicit UiFonts(Logger& log);
    ~UiFonts();
    UiFonts(const UiFonts&) = delete;
    UiFonts& operator=(const UiFonts&) = delete;

    // Other font files (tools, tests); faces opened so far are dropped.
    void SetFontFiles(std::string regular, std::string bold);
    // Whether text can be drawn (the regular font opened).
    bool HasFont();

    // The face for a style at a pixel size (clamped to 1..MAX_PIXEL_SIZE).
    FontFace& Face(FontStyle style, int pixelSize);
    // Metrics of a character; one the font lacks is measured (and drawn) as '?'.
    const GlyphInfo& Glyph(FontFace& face, char32_t character);
    float Kerning(FontFace& face, char32_t previous, char32_t character);
    // The glyph with its bitmap placed in the atlas (made on first use).
    const GlyphInfo& GlyphWithImage(FontFace& face, char32_t character);

    GlyphAtlas& Atlas() { return m_atlas; }

private:
    void EnsureInit();
    void CloseFaces();
    char32_t Drawable(FontFace& face, char32_t character);

    Logger& m_log;
    std::string m_regularFile = DEFAULT_REGULAR_FONT;
    std::string m_boldFile = DEFAULT_BOLD_FONT;
    bool m_initTried = false;
    bool m_ttfReady = false;
    bool m_warnedMissing = false;
    bool m_warnedAtlasFull = false;
    std::map<std::pair<int, int>, std::unique_ptr<FontFace>> m_faces;
    GlyphAtlas m_atlas;
};

}  // namespace Engine
