#pragma once
// Lays a text out in a box: paragraphs at '\n', greedy word wrap (a word longer than the box
// breaks between characters), alignment per line and of the whole block. Everything is in
// pixels of the face's size, y downward from the box's top edge.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiFonts.h"

namespace Engine {

struct TextSettings {
    FontStyle style = FontStyle::Normal;
    int pixelSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;  // times the face's line skip
    float boxWidth = 0;
    float boxHeight = 0;
};

struct PlacedGlyph {
    char32_t character = 0;
    float x = 0;  // pen position
    float y = 0;  // top of its line
};

struct TextLayoutResult {
    std::vector<PlacedGlyph> glyphs;  // blanks left out
    std::vector<float> lineWidths;
    float width = 0;   // the widest line
    float height = 0;  // the block
    int pixelSize = 0;
    bool brokeWords = false;  // some word was longer than the box and broke between characters
};

TextLayoutResult LayoutText(UiFonts& fonts, std::string_view utf8, const TextSettings& settings);

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace Engine
