#include <algorithm>
#include <filesystem>

#include "platform/render/RenderSystem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiFonts.h"
#include "platform/ui/UiPainter.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

struct FontFixture : ::testing::Test {
    // Must stay before the fonts: members are built in this order, and the fonts are built from
    // the logger.
    Logger log;
    UiFonts fonts{log};

    void SetUp() override {
        log.SetConsole(false);
        log.SetCapture(true);
        if (!fonts.HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
    }

    // The natural width of a text on one line, with wrapping off.
    float Width(std::string_view text, int size = 20) {
        TextSettings s;
        s.pixelSize = size;
        s.wrap = false;
        return LayoutText(fonts, text, s).width;
    }
};

}  // namespace

TEST(Utf8, DecodesCodePointsAndReplacesMalformedBytes) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u32string expected;
    };
    // A rejected byte becomes one U+FFFD and decoding resumes at the next byte, so the three bytes
    // of an encoded surrogate give three. The stray continuation byte does not swallow the z after
    // it. F4 90 80 80 would encode U+110000, one past the last code point.
    const Case cases[] = {
        {"ascii and multi-byte", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600"},
        {"truncated at the end", "ab\xC3", U"ab\uFFFD"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"stray continuation", "\x80z", U"\uFFFDz"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
    }
}

TEST_F(FontFixture, WrapsAtWordsAndAlignsEachLine) {
    float hello = Width("Hello"), world = Width("world"), both = Width("Hello world");
    ASSERT_GT(both, hello + world);
    TextSettings s;
    s.pixelSize = 20;
    s.alignment = TextAnchor::UpperCenter;
    // Halfway between the two widths: Hello fits but both words do not, so the line breaks at the
    // space.
    s.boxWidth = (hello + both) / 2;
    s.boxHeight = 200;
    TextLayoutResult layout = LayoutText(fonts, "Hello world", s);
    ASSERT_EQ(layout.lineWidths.size(), 2u);
    // The space at the break counts towards neither line.
    EXPECT_FLOAT_EQ(layout.lineWidths[0], hello);
    EXPECT_FLOAT_EQ(layout.lineWidths[1], world);
    FontFace& face = fonts.Face(FontStyle::Normal, 20);
    // One full line height plus one line advance for the second line.
    EXPECT_FLOAT_EQ(layout.height, face.height + face.lineSkip);
    // Centred lines; the second starts one line lower.
    EXPECT_FLOAT_EQ(layout.glyphs.front().x, std::round((s.boxWidth - hello) / 2));
    // Index 5 comes right after the five letters of Hello, because the space makes no glyph.
    EXPECT_EQ(layout.glyphs[5].character, U'w');
    EXPECT_FLOAT_EQ(layout.glyphs[5].x, std::round((s.boxWidth - world) / 2));
    EXPECT_FLOAT_EQ(layout.glyphs[5].y, face.lineSkip);
}

TEST_F(FontFixture, AWordWiderThanTheBoxBreaksBetweenCharacters) {
    TextSettings s;
    s.pixelSize = 20;
    // Room for four letters and one pixel to spare, with no space in the text to break at.
    s.boxWidth = Width("abcd") + 1;
    TextLayoutResult layout = LayoutText(fonts, "abcdefghij", s);
    ASSERT_GE(layout.lineWidths.size(), 3u);
    for (float w : layout.lineWidths) EXPECT_LE(w, s.boxWidth);
    EXPECT_EQ(layout.glyphs.size(), 10u);
}

TEST_F(FontFixture, ParagraphsVerticalAlignmentAndNoWrap) {
    FontFace& face = fonts.Face(FontStyle::Normal, 20);
    TextSettings s;
    s.pixelSize = 20;
    s.wrap = false;
    s.alignment = TextAnchor::LowerRight;
    s.boxWidth = 10;  // narrower than the text: no wrapping asked, so it overflows
    s.boxHeight = 100;
    TextLayoutResult layout = LayoutText(fonts, "one two\nthree", s);
    ASSERT_EQ(layout.lineWidths.size(), 2u);
    EXPECT_FLOAT_EQ(layout.lineWidths[0], Width("one two"));
    // Glyph y counts down from the top of the box, so text aligned to the bottom starts at 100
    // less the block's height. The newline starts a line even with wrapping off.
    float blockTop = std::round(100 - (face.height + face.lineSkip));
    EXPECT_FLOAT_EQ(layout.glyphs.front().y, blockTop);
    // The last letter ends at the box's right edge, so a line wider than the box sticks out on the
    // left.
    EXPECT_FLOAT_EQ(layout.glyphs.back().x + fonts.Glyph(face, U'e').advance, 10);  // right edge
}

TEST(UiFontsFallback, WithoutAFontTextIsMeasuredByEstimateAndNotDrawn) {
    Logger log;
    log.SetConsole(false);
    log.SetCapture(true);
    UiFonts fonts(log);
    fonts.SetFontFiles("/nonexistent/font.ttf", "/nonexistent/bold.ttf");
    EXPECT_FALSE(fonts.HasFont());
    EXPECT_TRUE(log.Contains("UI font not found"));
    TextSettings s;
    s.pixelSize = 20;
    s.wrap = false;
    TextLayoutResult layout = LayoutText(fonts, "abcd", s);
    // Four characters at an estimated 12 each, which is 0.6 of the pixel size.
    EXPECT_FLOAT_EQ(layout.width, 48);
    EXPECT_FALSE(fonts.GlyphWithImage(fonts.Face(FontStyle::Normal, 20), U'a').hasImage);
}

namespace {

struct TextComponentTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    void SetUp() override {
        if (!rt->Static<UiSystem>().Fonts().HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
};

}  // namespace

TEST_F(TextComponentTest, PreferredSizeIsInCanvasUnitsOnAnyScale) {
    Text& text = Make<Text>("Label", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 100}, {0, 0}});
    text.SetFontSize(24);
    text.SetText("Waiting for players");
    float atOne = text.GetPreferredWidth();
    EXPECT_GT(atOne, 150);
    EXPECT_LT(atOne, 300);

    CanvasScaler& scaler = canvas.GetGameObject().AddComponent<CanvasScaler>();
    scaler.SetScaleFactor(2.5f);
    // The scale is now 2.5, yet the width is still in canvas units; in pixels it would be about
    // 2.5 times as large. The 5 % leaves room for letter widths that do not grow exactly with the
    // font size.
    EXPECT_NEAR(text.GetPreferredWidth(), atOne, atOne * 0.05f);
    EXPECT_GT(text.GetPreferredHeight(), 24);
}

// Best fit in a 300 x 80 box: the largest size that fits without breaking a word, wrapped or
// not, on any canvas scale; the drawn ink lies inside the box.
TEST_F(TextComponentTest, BestFitPicksTheLargestSizeThatFitsTheBox) {
    Text& text = Make<Text>("Label", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 80}, {0, 0}});
    text.SetFontSize(120);
    text.SetMinFontSize(8);
    text.SetBestFit(true);
    text.SetAlignment(TextAnchor::MiddleCenter);
    UiFonts& fonts = rt->Static<UiSystem>().Fonts();
    struct Case {
        const char* text;
        bool wrap;
        float scale;
    };
    for (Case c : {Case{"3", true, 1}, Case{"Last one standing wins!", true, 1}, Case{"Last one standing wins!", false, 1},
                   Case{"Last one standing wins!", true, 0.72f}, Case{"Unbreakablewordthatislong", true, 1}}) {
        SCOPED_TRACE(std::string(c.text) + (c.wrap ? " wrapped" : " on one line") + " at " + std::to_string(c.scale));
        if (!canvas.GetGameObject().GetComponent<CanvasScaler>()) canvas.GetGameObject().AddComponent<CanvasScaler>();
        canvas.GetGameObject().GetComponent<CanvasScaler>()->SetScaleFactor(c.scale);
        rt.Step();
        text.SetText(c.text);
        text.SetWrap(c.wrap);
        const TextLayoutResult layout = text.Layout(fonts, c.scale);
        const float boxW = 300 * c.scale, boxH = 80 * c.scale;
        EXPECT_LE(layout.height, boxH + 0.5f);
        EXPECT_LE(layout.width, boxW + 0.5f);
        EXPECT_FALSE(layout.brokeWords);
        EXPECT_LT(layout.pixelSize, int(120 * c.scale)) << "shrunk from the largest size";
        // One pixel size more no longer fits.
        TextSettings bigger{FontStyle::Normal, layout.pixelSize + 1, TextAnchor::MiddleCenter, c.wrap, 1, boxW, boxH};
        TextLayoutResult over = LayoutText(fonts, c.text, bigger);
        EXPECT_TRUE(over.height > boxH + 0.5f || over.width > boxW + 0.5f || over.brokeWords);

        auto corners = text.GetRectTransform().GetWorldCorners();  // bottom left first, top right third
        Rect drawn = text.GetDrawnRect();
        ASSERT_GT(drawn.width, 0);
        EXPECT_GE(drawn.x, corners[0].x - 1);
        EXPECT_LE(drawn.x + drawn.width, corners[2].x + 1);
        EXPECT_GE(drawn.y, corners[0].y - 1);
        EXPECT_LE(drawn.y + drawn.height, corners[2].y + 1);
    }
}

namespace {

// Draws through the runtime's own software renderer, as the game draws into its window.
struct RenderedUiTest : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    SoftwareRenderer* screen = CreateSoftwareRenderer(*rt, 320, 180);

    void SetUp() override {
        ASSERT_NE(screen, nullptr);
        if (!rt->Static<UiSystem>().Fonts().HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
    }

    // Compares the three low bytes one by one and ignores the top byte. A blended edge pixel that
    // is off by more than the tolerance in one channel does not count.
    static bool Near(uint32_t pixel, uint32_t rgb, int tolerance = 40) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }

    // Pixels (x, y from the top) close to a colour, and their bounding box.
    struct Ink {
        int count = 0;
        // The extremes start reversed so that the first hit replaces all four; with a count of 0
        // they mean nothing.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    Ink Find(uint32_t rgb) const {
        Ink ink;
        for (int y = 0; y < screen->Height(); ++y)
            for (int x = 0; x < screen->Width(); ++x) {
                if (!Near(screen->PixelAt(x, y), rgb)) continue;
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }
};

}  // namespace

TEST_F(RenderedUiTest, TextAndShapesAppearWhereTheirRectanglesAre) {
    GameObject& canvasObject = rt->CreateGameObject("Canvas");
    canvasObject.AddComponent<Canvas>();
    auto place = [&](const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 position) -> GameObject& {
        GameObject& g = rt->CreateGameObject(name, &canvasObject.GetTransform());
        RectTransform& r = g.AddComponent<RectTransform>();
        r.SetAnchors(anchorMin, anchorMax);
        // With the pivot at the lower left, the position is the offset of that corner from the
        // lower anchor.
        r.SetPivot({0, 0});
        r.SetSizeDelta(size);
        r.SetAnchoredPosition(position);
        return g;
    };
    Panel& backdrop = place("Backdrop", {0, 0}, {1, 1}, {0, 0}, {0, 0}).AddComponent<Panel>();
    backdrop.SetColor(Color(0, 0, 0.5f, 1));
    Image& marker = place("Marker", {0, 0}, {0, 0}, {20, 20}, {10, 10}).AddComponent<Image>();
    marker.SetColor(Color::Red());
    GameObject& labelObject = place("Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {-100, -50});
    Text& label = labelObject.AddComponent<Text>();
    label.SetText("HI");
    label.SetFontSize(64);
    label.SetFontStyle(FontStyle::Bold);
    label.SetAlignment(TextAnchor::MiddleCenter);
    label.SetColor(Color::White());

    rt.Step();
    std::filesystem::create_directories(KNOCKOFF_BINARY_DIR "/test-output");
    screen->SavePng(KNOCKOFF_BINARY_DIR "/test-output/ui_text.png");

    // One draw call for the shapes, one for the glyphs (all on one atlas page).
    EXPECT_EQ(rt->Static<UiSystem>().Painter().LastDrawCalls(), 2);

    Ink red = Find(0xFF0000);
    // Exactly 20 x 20: the square lies on whole pixels, and the backdrop made before it does not
    // cover it.
    EXPECT_EQ(red.count, 400);
    EXPECT_EQ(red.left, 10);
    EXPECT_EQ(red.bottom, 169);  // 10 px above the lower edge, in rows from the top
    EXPECT_TRUE(Near(screen->PixelAt(300, 20), 0x000080));

    Ink text = Find(0xFFFFFF);
    EXPECT_GT(text.count, 300);
    // Inside the label's rectangle (60..260, 40..140 from the top), centred on the screen.
    EXPECT_GE(text.left, 60);
    EXPECT_LE(text.right, 260);
    EXPECT_GE(text.top, 40);
    EXPECT_LE(text.bottom, 140);
    EXPECT_NEAR((text.left + text.right) / 2.0, 160, 6);
    EXPECT_NEAR((text.top + text.bottom) / 2.0, 90, 10);

    // Colour and opacity apply to the glyphs.
    label.SetColor(Color::Green());
    rt.Step();
    EXPECT_EQ(Find(0xFFFFFF).count, 0);
    EXPECT_GT(Find(0x00FF00).count, 300);
    // The group sits on the label alone, so the label vanishes while the red marker stays.
    labelObject.AddComponent<CanvasGroup>().SetAlpha(0);
    rt.Step();
    EXPECT_EQ(Find(0x00FF00).count, 0);
    EXPECT_GT(Find(0xFF0000).count, 0);
}
