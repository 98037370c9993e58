#include "platform/ui/Text.h"

#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiMesh.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

bool Text::LayoutKey::operator==(const LayoutKey& o) const {
    const TextSettings& a = settings;
    const TextSettings& b = o.settings;
    return text == o.text && a.style == b.style && a.pixelSize == b.pixelSize && a.alignment == b.alignment &&
           a.wrap == b.wrap && a.lineSpacing == b.lineSpacing && a.boxWidth == b.boxWidth && a.boxHeight == b.boxHeight &&
           bestFit == o.bestFit && minPixelSize == o.minPixelSize;
}

float Text::CanvasScale() {
    Canvas* canvas = GetGameObject().GetComponentInParent<Canvas>(true);
    return canvas ? canvas->GetScaleFactor() : 1.0f;
}

int Text::PixelSize(int fontSize, float canvasScale) {
    return std::max(1, int(std::lround(float(fontSize) * canvasScale)));
}

TextLayoutResult Text::BestFit(UiFonts& fonts, TextSettings settings, int minPixelSize) const {
    const float slack = 0.5f;  // pixels: rounding in the layout must not cost a size
    auto fits = [&](const TextLayoutResult& r) {
        return !r.brokeWords && r.height <= settings.boxHeight + slack && r.width <= settings.boxWidth + slack;
    };
    int low = std::min(minPixelSize, settings.pixelSize), high = settings.pixelSize;
    settings.pixelSize = high;
    TextLayoutResult best = LayoutText(fonts, m_text, settings);
    if (fits(best)) return best;
    settings.pixelSize = low;
    best = LayoutText(fonts, m_text, settings);
    // The size grows the text's extent steadily: halve [low, high) to the largest that fits.
    while (high - low > 1) {
        settings.pixelSize = (low + high) / 2;
        TextLayoutResult tried = LayoutText(fonts, m_text, settings);
        if (fits(tried)) {
            low = settings.pixelSize;
            best = std::move(tried);
        } else {
            high = settings.pixelSize;
        }
    }
    return best;
}

const TextLayoutResult& Text::Layout(UiFonts& fonts, float canvasScale) {
    Rect r = GetRectTransform().GetRect();
    LayoutKey key;
    key.text = m_text;
    key.settings = {m_fontStyle, PixelSize(canvasScale), m_alignment, m_wrap, m_lineSpacing,
                    r.width * canvasScale, r.height * canvasScale};
    key.bestFit = m_bestFit;
    key.minPixelSize = PixelSize(m_minFontSize, canvasScale);
    if (!m_layoutValid || !(key == m_layoutKey)) {
        m_layout = m_bestFit ? BestFit(fonts, key.settings, key.minPixelSize) : LayoutText(fonts, m_text, key.settings);
        m_layoutKey = std::move(key);
        m_layoutValid = true;
    }
    return m_layout;
}

float Text::GetPreferredWidth() {
    float scale = CanvasScale();
    TextSettings settings{m_fontStyle, PixelSize(scale), m_alignment, false, m_lineSpacing, 0, 0};
    return LayoutText(GetRuntime().Static<UiSystem>().Fonts(), m_text, settings).width / scale;
}

// Depends on the current width when wrapping is on, so set the width before asking for the height.
// The text is laid out anew on each call.
float Text::GetPreferredHeight() {
    float scale = CanvasScale();
    float width = GetRectTransform().GetRect().width * scale;
    TextSettings settings{m_fontStyle, PixelSize(scale), m_alignment, m_wrap, m_lineSpacing, width, 0};
    return LayoutText(GetRuntime().Static<UiSystem>().Fonts(), m_text, settings).height / scale;
}

template <class Quad>
void Text::ForEachGlyphQuad(UiFonts& fonts, float scale, Quad&& quad) {
    Rect r = GetRectTransform().GetRect();
    const TextLayoutResult& layout = Layout(fonts, scale);
    FontFace& face = fonts.Face(m_fontStyle, layout.pixelSize);
    if (!face.font) return;

    const Transform& t = GetTransform();
    // Unrotated text at the canvas's own scale maps glyph pixels 1:1; snap it to whole pixels.
    Quat q = t.GetRotation();
    Vec3 lossy = t.GetLossyScale();
    bool snap = std::fabs(q.x) < 1e-5f && std::fabs(q.y) < 1e-5f && std::fabs(q.z) < 1e-5f &&
                std::fabs(lossy.x - scale) < 1e-3f && std::fabs(lossy.y - scale) < 1e-3f;
    const PlaneToScreen toScreen(t);
    const float top = r.y + r.height;
    for (const PlacedGlyph& g : layout.glyphs) {
        const GlyphInfo& info = fonts.GlyphWithImage(face, g.character);
        if (!info.hasImage) continue;
        float x0 = r.x + (g.x + float(info.inkX)) / scale;
        float x1 = x0 + float(info.inkWidth) / scale;
        float y1 = top - (g.y + float(info.inkY)) / scale;
        float y0 = y1 - float(info.inkHeight) / scale;
        Vec2 corners[4] = {toScreen({x0, y0}), toScreen({x0, y1}), toScreen({x1, y1}), toScreen({x1, y0})};
        if (snap) {
            Vec2 shift{std::round(corners[0].x) - corners[0].x, std::round(corners[0].y) - corners[0].y};
            for (Vec2& c : corners) c += shift;
        }
        quad(info, corners);
    }
}

void Text::Paint(PaintContext& context) {
    Color color = DrawColor(context.alpha);
    if (color.a <= 0 || m_text.empty() || !context.drawText) return;
    const float page = float(GlyphAtlas::PAGE_SIZE);
    ForEachGlyphQuad(context.fonts, context.canvasScale, [&](const GlyphInfo& info, const Vec2 (&corners)[4]) {
        const AtlasRegion& a = info.region;
        context.mesh.AddTexturedQuad(a.page, corners, {float(a.x) / page, float(a.y + a.height) / page},
                                     {float(a.x + a.width) / page, float(a.y) / page}, color);
    });
}

Rect Text::GetDrawnRect() {
    if (m_text.empty()) return {};
    Vec2 low{1e30f, 1e30f}, high{-1e30f, -1e30f};
    ForEachGlyphQuad(GetRuntime().Static<UiSystem>().Fonts(), CanvasScale(),
                     [&](const GlyphInfo&, const Vec2 (&corners)[4]) {
                         for (Vec2 c : corners) {
                             low = {std::min(low.x, c.x), std::min(low.y, c.y)};
                             high = {std::max(high.x, c.x), std::max(high.y, c.y)};
                         }
                     });
    if (high.x < low.x) return {};
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

void Text::VisitFields(FieldVisitor& v) {
    VisitGraphicFields(v);
    v.Field("text", m_text);
    v.Field("fontSize", m_fontSize, {.min = 1, .max = 500});
    v.Field("fontStyle", m_fontStyle);
    v.Field("alignment", m_alignment);
    v.Field("wrap", m_wrap);
    v.Field("lineSpacing", m_lineSpacing, {.min = -100, .max = 100});
    v.Field("bestFit", m_bestFit);
    v.Field("minFontSize", m_minFontSize, {.min = 1, .max = 500});
    if (v.IsReading()) m_fontSize = std::max(1, m_fontSize), m_minFontSize = std::max(1, m_minFontSize);
}

}  // namespace Engine
