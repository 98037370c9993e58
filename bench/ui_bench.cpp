// Budget: the match HUD canvas (five possession bars of ten separators in a layout group,
// five indicator arrows with distance labels that change every frame, a countdown text and a
// back button with its label) costs at most 1 ms per frame above an empty frame, drawn by
// SDL's software renderer at 1280x720, in at most 2 UI draw calls (shapes, text; counted).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiPainter.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Creates a game object under the parent and returns its RectTransform, so callers can hang
// further components or children on it. The size is a size delta: where both anchors coincide it
// is the element's own size, and where they span {0, 0} to {1, 1} a delta of {0, 0} makes the
// element fill its parent.
RectTransform& Element(Runtime& rt, const std::string& name, Transform& parent, Vec2 anchorMin, Vec2 anchorMax,
                       Vec2 pivot, Vec2 size, Vec2 position) {
    GameObject& g = rt.CreateGameObject(name, &parent);
    RectTransform& r = g.AddComponent<RectTransform>();
    r.SetAnchors(anchorMin, anchorMax);
    r.SetPivot(pivot);
    r.SetSizeDelta(size);
    r.SetAnchoredPosition(position);
    return r;
}

// The anchors and pivot at one half with a zero position centre the label on its parent. The Text
// is returned so that a caller can change its string later.
Text& Label(Runtime& rt, const std::string& name, Transform& parent, Vec2 size, int fontSize, std::string text) {
    RectTransform& r = Element(rt, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, {0, 0});
    Text& t = r.GetGameObject().AddComponent<Text>();
    t.SetFontSize(fontSize);
    t.SetAlignment(TextAnchor::MiddleCenter);
    t.SetColor(Color::White());
    t.SetText(std::move(text));
    return t;
}

// The parts that change from frame to frame, as pointers that own nothing. Both vectors grow in
// the same pass of the building loop, so an index names the same indicator in each.
struct Hud {
    std::vector<Text*> distances;
    std::vector<RectTransform*> markers;
};

Hud BuildHud(Runtime& rt) {
    Hud hud;
    GameObject& canvasObject = rt.CreateGameObject("HUD");
    canvasObject.AddComponent<Canvas>();
    auto& scaler = canvasObject.AddComponent<CanvasScaler>();
    scaler.SetUiScaleMode(ScaleMode::ScaleWithScreenSize);
    // Sizes and positions below are in units of this 1920x1080 reference. At 1280x720 both axes
    // shrink by two thirds, so a 400x24 bar covers about 267x16 pixels.
    scaler.SetReferenceResolution({1920, 1080});
    Transform& canvas = canvasObject.GetTransform();

    const Color colours[] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.9f}, {0.3f, 0.8f, 0.3f}, {0.9f, 0.8f, 0.2f}, {0.7f, 0.3f, 0.8f}};
    for (int i = 0; i < 5; ++i) {
        // Bars hang from the top left corner at y = -40, -80 ... -200. At 24 units high, they
        // leave gaps of 16.
        RectTransform& bar = Element(rt, "Bar", canvas, {0, 1}, {0, 1}, {0, 1}, {400, 24}, {40, -40 - 40.0f * float(i)});
        bar.GetGameObject().AddComponent<Image>().SetColor({0, 0, 0, 0.5f});
        Slider& slider = bar.GetGameObject().AddComponent<Slider>();
        RectTransform& fill = Element(rt, "Fill", bar.GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        fill.GetGameObject().AddComponent<Image>().SetColor(colours[i]);
        slider.SetFillRect(&fill);
        slider.SetMaxValue(10);
        // The values 1, 3, 5, 7 and 9 against a maximum of 10 give each bar a different fill.
        slider.SetValue(float(2 * i + 1));
        RectTransform& marks = Element(rt, "Separators", bar.GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        marks.GetGameObject().AddComponent<HorizontalLayoutGroup>();
        for (int s = 0; s < 10; ++s) {
            // All ten get the same position here; spreading them along the bar is the layout
            // group's work.
            RectTransform& mark = Element(rt, "Separator", marks.GetTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {3, 24}, {0, 0});
            // The first mark is made transparent rather than left out, so it still counts as a
            // child of the layout group and the nine visible ones keep their places.
            mark.GetGameObject().AddComponent<Image>().SetColor(s == 0 ? Color::Clear() : Color(1, 1, 1, 0.8f));
        }

        // The markers stand in a row at x = 300, 600 ... 1500, inside the reference width.
        RectTransform& marker = Element(rt, "Indicator", canvas, {0, 0}, {0, 0}, {0.5f, 0.5f}, {60, 60}, {300.0f + 300.0f * float(i), 300});
        RectTransform& arrow = Element(rt, "Arrow", marker.GetTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {60, 40}, {0, 0});
        Image& arrowImage = arrow.GetGameObject().AddComponent<Image>();
        arrowImage.SetShape(ImageShape::Arrow);
        arrowImage.SetColor(colours[i]);
        // The label hangs under the arrow and the arrow under the marker, so turning the marker
        // turns both.
        hud.distances.push_back(&Label(rt, "Distance", arrow.GetTransform(), {120, 40}, 28, "12m "));
        hud.markers.push_back(&marker);
    }
    Label(rt, "Countdown", canvas, {400, 200}, 120, "3");
    RectTransform& back = Element(rt, "Back", canvas, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {320, 90}, {0, 60});
    back.GetGameObject().AddComponent<Image>().SetColor({0.1f, 0.1f, 0.1f, 0.85f});
    back.GetGameObject().AddComponent<Button>();
    Label(rt, "Label", back.GetTransform(), {300, 80}, 40, "Back to menu");
    return hud;
}

// The baseline to subtract from the HUD benchmark's time. Setup stays outside the loop, so only
// the step is timed.
void EmptyFrame_Software1280x720(benchmark::State& state) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    if (!CreateSoftwareRenderer(*rt, 1280, 720)) return state.SkipWithError("no software renderer");
    for (auto _ : state) rt.Step();
}
BENCHMARK(EmptyFrame_Software1280x720)->Unit(benchmark::kMicrosecond);

void HudCanvasFrame_Software1280x720_at_most_1ms_over_empty_2_draw_calls(benchmark::State& state) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    if (!CreateSoftwareRenderer(*rt, 1280, 720)) return state.SkipWithError("no software renderer");
    Hud hud = BuildHud(*rt);
    rt.Step();  // first frame: glyphs into the atlas, atlas upload
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < hud.distances.size(); ++i) {
            // The string is set every frame, but its number moves on once in three frames. The
            // offsets of 7 keep the five labels different: at frame 3, indicator 2 shows (1 + 14)
            // % 40 = 15.
            hud.distances[i]->SetText(fmt::format("{}m ", (frame / 3 + int(i) * 7) % 40));
            // Each marker turns 3 degrees a frame, 70 degrees apart from its neighbour. At frame
            // 100, marker 1 stands at (300 + 70) % 360 = 10.
            hud.markers[i]->GetTransform().SetEulerAngles({0, 0, float((frame * 3 + int(i) * 70) % 360)});
        }
        rt.Step();
    }
    // Read after the loop, so both counters describe the last frame drawn. They are reported only;
    // the limit of 2 draw calls is not enforced here.
    state.counters["ui_draw_calls"] = rt->Static<UiSystem>().Painter().LastDrawCalls();
    state.counters["ui_triangles"] = double(rt->Static<UiSystem>().Painter().LastMesh().TriangleCount());
}
BENCHMARK(HudCanvasFrame_Software1280x720_at_most_1ms_over_empty_2_draw_calls)->Unit(benchmark::kMicrosecond);

// Layout and triangles alone, without drawing.
void HudCanvasMeshOnly(benchmark::State& state) {
    // The painter is called directly, with no runtime step and no renderer set up. Texts and
    // angles stay as built, so each pass rebuilds the same HUD.
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Hud hud = BuildHud(*rt);
    // One build before the loop keeps first-time work out of the measurement.
    rt->Static<UiSystem>().Painter().BuildMesh(true);
    for (auto _ : state) benchmark::DoNotOptimize(rt->Static<UiSystem>().Painter().BuildMesh(true).TriangleCount());
}
BENCHMARK(HudCanvasMeshOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
