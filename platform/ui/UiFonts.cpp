/*
 * Opens fonts through SDL_ttf and answers questions about single characters for layout and
 * drawing. A face is found by style and pixel size and then kept; its glyph table fills as
 * characters are asked for, first with an advance, later with an atlas region once a bitmap is
 * wanted. Callers get a face from Face and pass it to the other methods. Such a reference must not
 * be used after SetFontFiles, which deletes the faces.
 */
#include "platform/ui/UiFonts.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL_ttf.h>

#include "platform/runtime/Log.h"

namespace Engine {

namespace {

// Rough DejaVu Sans proportions, for layout when no font file can be opened.
constexpr float ESTIMATE_ADVANCE = 0.6f;
constexpr float ESTIMATE_HEIGHT = 1.17f;
constexpr float ESTIMATE_ASCENT = 0.93f;

// The inked box of an ARGB glyph bitmap; false when nothing is inked.
bool InkBounds(SDL_Surface* s, int& x0, int& y0, int& x1, int& y1) {
    // The box starts inside out, so the first inked pixel sets all four sides. A blank bitmap
    // leaves x1 at -1, which the return value tests. The far sides are inclusive.
    x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    if (SDL_LockSurface(s) != 0) return false;
    for (int y = 0; y < s->h; ++y) {
        // Rows lie pitch bytes apart, which can be more than 4 * w.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const char*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] >> 24) == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    SDL_UnlockSurface(s);
    return x1 >= 0;
}

}  // namespace

UiFonts::UiFonts(Logger& log) : m_log(log) {}

UiFonts::~UiFonts() {
    // Fonts have to be closed while SDL_ttf is still running, so this comes before TTF_Quit.
    CloseFaces();
    if (m_ttfReady) TTF_Quit();
}

void UiFonts::CloseFaces() {
    for (auto& [key, face] : m_faces)
        if (face->font) TTF_CloseFont(face->font);
    m_faces.clear();
}

void UiFonts::SetFontFiles(std::string regular, std::string bold) {
    CloseFaces();
    m_regularFile = std::move(regular);
    m_boldFile = std::move(bold);
    m_warnedMissing = false;
}

void UiFonts::EnsureInit() {
    if (m_initTried) return;
    // Set before the attempt, so a failed start is neither repeated nor logged again.
    m_initTried = true;
    m_ttfReady = TTF_Init() == 0;  // counted by SDL_ttf, so every runtime may init and quit
    if (!m_ttfReady) m_log.Warning(std::string("UI text cannot be drawn: SDL_ttf failed to start: ") + TTF_GetError());
}

bool UiFonts::HasFont() {
    return Face(FontStyle::Normal, 16).font != nullptr;
}

FontFace& UiFonts::Face(FontStyle style, int pixelSize) {
    // Clamped before the key is made, so sizes 256 and 300 share one face.
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    auto key = std::make_pair(int(style), pixelSize);
    if (auto it = m_faces.find(key); it != m_faces.end()) return *it->second;

    EnsureInit();
    auto face = std::make_unique<FontFace>();
    face->pixelSize = pixelSize;
    if (m_ttfReady) {
        const std::string& file = style == FontStyle::Bold ? m_boldFile : m_regularFile;
        face->font = TTF_OpenFont(file.c_str(), pixelSize);
        if (!face->font && style == FontStyle::Bold) face->font = TTF_OpenFont(m_regularFile.c_str(), pixelSize);
        if (!face->font && !m_warnedMissing) {
            m_warnedMissing = true;
            m_log.Warning("UI font not found: " + file + " (" + TTF_GetError() +
                          "); text is measured by estimate and not drawn");
        }
    }
    if (face->font) {
        face->height = float(TTF_FontHeight(face->font));
        face->ascent = float(TTF_FontAscent(face->font));
        face->lineSkip = float(TTF_FontLineSkip(face->font));
    } else {
        // At 20 pixels this gives a height of 23 (from 23.4) and an ascent of 19 (from 18.6);
        // Glyph then estimates every advance as 12.
        face->height = std::round(ESTIMATE_HEIGHT * float(pixelSize));
        face->ascent = std::round(ESTIMATE_ASCENT * float(pixelSize));
        face->lineSkip = face->height;
    }
    FontFace& ref = *face;
    // A face whose font did not open is kept as well, so the file is not tried again at this size
    // until SetFontFiles empties the table.
    m_faces.emplace(key, std::move(face));
    return ref;
}

char32_t UiFonts::Drawable(FontFace& face, char32_t character) {
    if (!face.font || TTF_GlyphIsProvided32(face.font, Uint32(character))) return character;
    return U'?';
}

const GlyphInfo& UiFonts::Glyph(FontFace& face, char32_t character) {
    if (auto it = face.glyphs.find(character); it != face.glyphs.end()) return it->second;
    GlyphInfo info;
    if (face.font) {
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(face.font, Uint32(Drawable(face, character)), &minX, &maxX, &minY, &maxY, &advance) == 0)
            info.advance = float(advance);
    } else {
        info.advance = std::round(ESTIMATE_ADVANCE * float(face.pixelSize));
    }
    // Stored under the character asked for, even when '?' was measured in its place. If the
    // metrics cannot be read, the advance stays 0.
    return face.glyphs.emplace(character, info).first->second;
}

float UiFonts::Kerning(FontFace& face, char32_t previous, char32_t character) {
    // A previous of 0 means there is no left neighbour to kern against.
    if (!face.font || previous == 0) return 0;
    return float(TTF_GetFontKerningSizeGlyphs32(face.font, Uint32(Drawable(face, previous)),
                                                Uint32(Drawable(face, character))));
}

const GlyphInfo& UiFonts::GlyphWithImage(FontFace& face, char32_t character) {
    // Creates the entry with its advance, so that the lookup below finds it instead of inserting
    // an empty one.
    Glyph(face, character);
    GlyphInfo& info = face.glyphs[character];
    if (info.imageTried || !face.font) return info;
    // Marked before the work, so a blank glyph, a failed render or a full atlas costs one attempt
    // per face and character, not one per frame.
    info.imageTried = true;

    char32_t drawn = Drawable(face, character);
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    TTF_GlyphMetrics32(face.font, Uint32(drawn), &minX, &maxX, &minY, &maxY, &advance);
    SDL_Surface* bitmap = TTF_RenderGlyph32_Blended(face.font, Uint32(drawn), SDL_Color{255, 255, 255, 255});
    if (!bitmap) return info;
    int x0, y0, x1, y1;
    if (InkBounds(bitmap, x0, y0, x1, y1)) {
        // The bitmap is one line high, its left edge at the pen or at the glyph's overhang.
        int left = std::min(0, minX);
        AtlasRegion region;
        // Both ends are inked, hence the + 1: columns 3 to 9 are 7 wide.
        if (m_atlas.Add(bitmap, x0, y0, x1 - x0 + 1, y1 - y0 + 1, region)) {
            info.hasImage = true;
            info.region = region;
            // With minX -2 and ink from column 0, inkX is -2 and the ink starts left of the pen.
            // With a positive minX, left is 0 and x0 alone gives the offset.
            info.inkX = left + x0;
            info.inkY = y0;
            info.inkWidth = region.width;
            info.inkHeight = region.height;
        } else if (!m_warnedAtlasFull) {
            m_warnedAtlasFull = true;
            m_log.Warning("UI glyph atlas is full; new characters are not drawn");
        }
    }
    SDL_FreeSurface(bitmap);
    return info;
}

}  // namespace Engine
