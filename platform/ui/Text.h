#pragma once
// A text in the element's rectangle, in DejaVu Sans at a size in canvas units: aligned in the
// rectangle, wrapped at its width (unless wrapping is off), one line per '\n'. It is laid out
// at the canvas's pixel scale, so that it is drawn sharp on any screen. With best fit the font
// size is the largest from `minFontSize` to `fontSize` at which the text fits the rectangle
// without breaking a word (the smallest when none does).

#include <algorithm>
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class Text : public Graphic {
public:
    static constexpr Color DEFAULT_COLOR{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1};

    Text() { m_color = DEFAULT_COLOR; }

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    int GetFontSize() const { return m_fontSize; }
    void SetFontSize(int size) { m_fontSize = std::max(1, size); }
    FontStyle GetFontStyle() const { return m_fontStyle; }
    void SetFontStyle(FontStyle style) { m_fontStyle = style; }
    TextAnchor GetAlignment() const { return m_alignment; }
    void SetAlignment(TextAnchor alignment) { m_alignment = alignment; }
    bool GetWrap() const { return m_wrap; }
    void SetWrap(bool wrap) { m_wrap = wrap; }
    float GetLineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(float spacing) { m_lineSpacing = spacing; }
    bool GetBestFit() const { return m_bestFit; }
    void SetBestFit(bool bestFit) { m_bestFit = bestFit; }
    int GetMinFontSize() const { return m_minFontSize; }
    void SetMinFontSize(int size) { m_minFontSize = std::max(1, size); }

    // The size the text needs without wrapping, in canvas units.
    float GetPreferredWidth();
    float GetPreferredHeight();

    // The layout for the current rectangle, in pixels at `canvasScale` (cached until it changes).
    const TextLayoutResult& Layout(UiFonts& fonts, float canvasScale);
    // Where the glyphs' ink lies on the screen as the text is drawn now (its transform's scale
    // and turn included), in the canvas's screen pixels; empty for a text without ink.
    Rect GetDrawnRect();

    void Paint(PaintContext& context) override;
    void VisitFields(FieldVisitor& v);

private:
    struct LayoutKey {
        std::string text;
        TextSettings settings;
        bool bestFit = false;
        int minPixelSize = 1;
        bool operator==(const LayoutKey& o) const;
    };
    float CanvasScale();
    int PixelSize(float canvasScale) const { return PixelSize(m_fontSize, canvasScale); }
    static int PixelSize(int fontSize, float canvasScale);
    TextLayoutResult BestFit(UiFonts& fonts, TextSettings settings, int minPixelSize) const;
    // Calls quad(corners) for every glyph with ink, corners on the screen as Paint draws them.
    template <class Quad> void ForEachGlyphQuad(UiFonts& fonts, float canvasScale, Quad&& quad);

    std::string m_text;
    int m_fontSize = 14;
    FontStyle m_fontStyle = FontStyle::Normal;
    TextAnchor m_alignment = TextAnchor::UpperLeft;
    bool m_wrap = true;
    float m_lineSpacing = 1;
    bool m_bestFit = false;
    int m_minFontSize = 10;

    LayoutKey m_layoutKey;
    TextLayoutResult m_layout;
    bool m_layoutValid = false;
};

}  // namespace Engine
