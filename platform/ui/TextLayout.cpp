#include "platform/ui/TextLayout.h"

#include <cmath>

namespace Engine {

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
        unsigned char lead = byte(i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t cp = 0;
        if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07;
        bool ok = extra > 0 && i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k) {
            unsigned char next = byte(i + k);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Indexed by the count of continuation bytes; the minimum rejects overlong forms, such as
        // C0 80 for 0. Surrogates and values above 10FFFF are refused as well. A valid E2 82 AC
        // builds up 2, 82, then 20AC (hex).
        static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');  // skip one byte and try again from the next
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

namespace {

struct LineSpan {
    size_t begin, end;
};

float Advance(UiFonts& fonts, FontFace& face, char32_t previous, char32_t c) {
    return fonts.Glyph(face, c).advance + fonts.Kerning(face, previous, c);
}

// Splits one paragraph [begin, end) into lines that fit `width` (when wrapping).
void BreakParagraph(UiFonts& fonts, FontFace& face, const std::u32string& text, size_t begin, size_t end,
                    bool wrap, float width, std::vector<LineSpan>& lines, bool& brokeWords) {
    size_t lineStart = begin;
    float pen = 0;
    size_t lastSpace = std::u32string::npos;
    char32_t previous = 0;
    for (size_t i = lineStart; i < end; ++i) {
        char32_t c = text[i];
        float advance = Advance(fonts, face, previous, c);
        if (wrap && c != U' ' && i > lineStart && pen + advance > width + 0.01f) {
            if (lastSpace != std::u32string::npos) {
                lines.push_back({lineStart, lastSpace});
                lineStart = lastSpace + 1;
            } else {
                brokeWords = true;
                lines.push_back({lineStart, i});
                lineStart = i;
            }
            // Measure the new line again from its start.
            i = lineStart - 1;
            pen = 0;
            previous = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        if (c == U' ') lastSpace = i;
        pen += advance;
        previous = c;
    }
    lines.push_back({lineStart, end});
}

}  // namespace

TextLayoutResult LayoutText(UiFonts& fonts, std::string_view utf8, const TextSettings& settings) {
    TextLayoutResult result;
    FontFace& face = fonts.Face(settings.style, settings.pixelSize);
    result.pixelSize = face.pixelSize;
    std::u32string text = DecodeUtf8(utf8);
    for (char32_t& c : text)
        if (c == U'\t') c = U' ';

    std::vector<LineSpan> lines;
    size_t paragraphStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != U'\n') continue;
        size_t end = i;
        if (end > paragraphStart && text[end - 1] == U'\r') --end;
        BreakParagraph(fonts, face, text, paragraphStart, end, settings.wrap, settings.boxWidth, lines,
                       result.brokeWords);
        paragraphStart = i + 1;
    }

    float lineStep = face.lineSkip * settings.lineSpacing;
    result.height = face.height + lineStep * float(lines.size() - 1);
    float top = std::round((settings.boxHeight - result.height) * VerticalFractionFromTop(settings.alignment));
    float horizontal = HorizontalFraction(settings.alignment);

    for (size_t n = 0; n < lines.size(); ++n) {
        const LineSpan& line = lines[n];
        float pen = 0;
        char32_t previous = 0;
        size_t first = result.glyphs.size();
        for (size_t i = line.begin; i < line.end; ++i) {
            char32_t c = text[i];
            pen += fonts.Kerning(face, previous, c);
            if (c != U' ') result.glyphs.push_back({c, pen, 0});
            pen += fonts.Glyph(face, c).advance;
            previous = c;
        }
        float left = std::round((settings.boxWidth - pen) * horizontal);
        float lineTop = top + std::round(lineStep * float(n));
        for (size_t g = first; g < result.glyphs.size(); ++g) {
            result.glyphs[g].x += left;
            result.glyphs[g].y = lineTop;
        }
        result.lineWidths.push_back(pen);
        result.width = std::max(result.width, pen);
    }
    return result;
}

}  // namespace Engine
