#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <stb_image.h>

#include "platform/device/Device.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct Rgb {
    int r, g, b;
};

// Drops the alpha byte and widens each channel to int, so differences between channels can be
// negative without wrapping. For example, 0xFFFF0000 becomes 255, 0, 0.
Rgb Unpack(uint32_t argb) { return {int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255)}; }

const Color BACKGROUND{0, 0, 0, 1};
const Color WHITE{1, 1, 1, 1};
const Color RED{1, 0, 0, 1};
const Color BLUE{0, 0, 1, 1};

// A 320x180 image, a camera of size 5 (18 pixels per unit) 10 units in front of the plane,
// an elliptical arena outline and a small figure of sprites.
struct SoftwareFixture : ::testing::Test {
    Testing::TestRuntime rt;
    // Must come after rt, which it draws for. The members below add to the same runtime in
    // declaration order.
    SoftwareRenderer* renderer = CreateSoftwareRenderer(*rt, 320, 180);
    Camera& camera = MakeCamera();
    LineRenderer& arena = MakeArena();
    SpriteRenderer& torso = MakeSprite("torso", SpriteShape::Box, {0, 0}, {1, 2}, RED, 0);
    SpriteRenderer& head = MakeSprite("head", SpriteShape::Circle, {0, 1.5f}, {0.8f, 0.8f}, BLUE, 1);

    // Leaves orthographicSize at its default of 5, so 180 pixels cover 10 units and the view
    // reaches about 8.9 units to each side.
    Camera& MakeCamera() {
        GameObject& go = rt->CreateGameObject("Main Camera");
        go.GetTransform().SetPosition({0, 0, -10});
        Camera& c = go.AddComponent<Camera>();
        c.backgroundColor = BACKGROUND;
        return c;
    }
    LineRenderer& MakeArena() {
        LineRenderer& line = rt->CreateGameObject("Arena").AddComponent<LineRenderer>();
        line.loop = true;
        line.SetWidth(0.4f, 0.4f);
        line.SetColor(WHITE);
        // Points 0, 16, 32 and 48 fall on the ends of the ellipse's axes, where the tests sample
        // the line. The 0.4 width is about 7 pixels, wide enough to hit reliably.
        for (int i = 0; i < 64; ++i) {
            float a = 2 * PI * float(i) / 64;
            line.positions.push_back({7 * std::cos(a), 4 * std::sin(a), 0});
        }
        return line;
    }
    SpriteRenderer& MakeSprite(const char* name, SpriteShape shape, Vec2 at, Vec2 size, Color color, int order) {
        GameObject& go = rt->CreateGameObject(name);
        go.GetTransform().SetPosition(at);
        auto& s = go.AddComponent<SpriteRenderer>();
        s.shape = shape;
        s.size = size;
        s.color = color;
        s.sortingOrder = order;
        return s;
    }
    // The drawn pixel under a world point, found through the camera.
    Rgb At(Vec3 world) {
        Vec3 s = camera.WorldToScreenPoint(world);
        // Screen y counts up from the bottom while PixelAt counts rows from the top, hence the
        // flip. World (0, -0.5) has screen y 90 - 9 = 81, which is row 180 - 1 - 81 = 98. The
        // point must lie inside the view.
        return Unpack(renderer->PixelAt(int(s.x), renderer->Height() - 1 - int(s.y)));
    }
    static void ExpectColor(Rgb got, Color want, int tolerance = 2) {
        // int() cuts the fraction, so 0.5 becomes 127; the tolerance covers a renderer that rounds
        // to 128.
        EXPECT_NEAR(got.r, int(want.r * 255), tolerance);
        EXPECT_NEAR(got.g, int(want.g * 255), tolerance);
        EXPECT_NEAR(got.b, int(want.b * 255), tolerance);
    }
};

}  // namespace

TEST_F(SoftwareFixture, ArenaOutlineAndFigureAreWhereTheCameraSays) {
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(rt->Static<Device>().ScreenWidth(), 320) << "the image is the runtime's screen";
    rt.Step();
    struct Case { Vec3 world; Color expected; };
    // The points sit just inside or outside the shapes: the torso reaches 0.5 sideways and 1 down,
    // the head spans y 1.1 to 1.9, and x = 8.5 is beyond the arena but still in view.
    const Case cases[] = {
        {{7, 0, 0}, WHITE}, {{-7, 0, 0}, WHITE}, {{0, 4, 0}, WHITE}, {{0, -4, 0}, WHITE},
        {{0, -0.5f, 0}, RED}, {{0.4f, -0.9f, 0}, RED}, {{0, 1.6f, 0}, BLUE},
        {{3, 0, 0}, BACKGROUND}, {{0, 2.5f, 0}, BACKGROUND}, {{8.5f, 0, 0}, BACKGROUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world.x << ", " << c.world.y);
        ExpectColor(At(c.world), c.expected);
    }
    const RenderStats& stats = renderer->LastFrame();
    EXPECT_EQ(stats.renderers, 3);
    EXPECT_EQ(stats.drawCalls, 2) << "a clear and one geometry call for the whole world";

    camera.GetTransform().SetPosition({2, 1, -10});
    rt.Step();
    ExpectColor(At({0, -0.5f, 0}), RED);
    ExpectColor(At({7, 0, 0}), WHITE);
    SCOPED_TRACE("the screen centre now shows (2, 1)");
    // (2, 1) lies between the torso and the outline, so the centre pixel must be empty. A renderer
    // that ignored the move would show the torso's edge region near the origin instead.
    ExpectColor(Unpack(renderer->PixelAt(160, 90)), BACKGROUND);
}

TEST_F(SoftwareFixture, AmountFadesASpriteToNothing) {
    const int amount = Shader::PropertyToID("_Amount");
    torso.GetMaterial().SetFloat(amount, 0.5f);
    rt.Step();
    // Half of red over the black background gives about 127.
    ExpectColor(At({0, -0.5f, 0}), Color(0.5f, 0, 0), 3);
    torso.GetMaterial().SetFloat(amount, 0);
    rt.Step();
    ExpectColor(At({0, -0.5f, 0}), BACKGROUND);
    ExpectColor(At({0, 1.6f, 0}), BLUE);  // other sprites keep their own material
}

TEST_F(SoftwareFixture, HigherOrdersDrawOnTopAndDisabledRenderersNotAtAll) {
    SpriteRenderer& cover = MakeSprite("cover", SpriteShape::Box, {0, 1.5f}, {2, 0.5f}, WHITE, 0);
    rt.Step();
    ExpectColor(At({0, 1.5f, 0}), BLUE);  // order 1 over order 0, whatever the creation order
    // The cover reaches x = 1 but the head only 0.4, so at 0.9 just the cover can be hit.
    ExpectColor(At({0.9f, 1.5f, 0}), WHITE);
    cover.sortingOrder = 2;
    rt.Step();
    ExpectColor(At({0, 1.5f, 0}), WHITE);
    cover.SetEnabled(false);
    // Hides the head through its object, while the cover above is hidden through its component;
    // both ways must stop drawing. The torso ends at y = 1, so nothing else is under the sampled
    // point.
    head.GetGameObject().SetActive(false);
    rt.Step();
    ExpectColor(At({0, 1.6f, 0}), BACKGROUND);
}

TEST_F(SoftwareFixture, CapsulesPolygonsAndParticlesFillTheirShapes) {
    SpriteRenderer& arm = MakeSprite("arm", SpriteShape::Capsule, {4, 0}, {0.6f, 2}, BLUE, 0);
    // After the turn the capsule spans x 3 to 5 and y -0.3 to 0.3. Without it, the point (4, 0.45)
    // checked below would be covered.
    arm.GetTransform().SetEulerAngles({0, 0, 90});  // lying along x
    SpriteRenderer& hazard = MakeSprite("hazard", SpriteShape::Polygon, {-4, 0}, {1, 1}, WHITE, 0);
    // Points are relative to the object at (-4, 0), so the notch at (0.5, 1.5) is world (-3.5,
    // 1.5).
    hazard.points = {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}};  // an L: (0.5, 1.5) is outside it
    GameObject& fx = rt->CreateGameObject("fx");
    fx.GetTransform().SetPosition({0, -2.5f});
    auto& burst = fx.AddComponent<ParticleSystem>();
    // Zero speed keeps the particles on the sampled point, and turning fadeOut off keeps their
    // full colour.
    burst.main.startSpeed = 0;
    burst.main.startSize = 0.5f;
    burst.main.startColor = RED;
    burst.fadeOut = false;
    burst.emission.bursts = {ParticleBurst{0, 3, 1, 0.01f}};
    rt.Step();

    ExpectColor(At({4.9f, 0, 0}), BLUE);
    ExpectColor(At({3.1f, 0, 0}), BLUE);
    ExpectColor(At({4, 0.45f, 0}), BACKGROUND);
    ExpectColor(At({-2.5f, 1.5f, 0}), WHITE);
    ExpectColor(At({-3.5f, 0.5f, 0}), WHITE);
    ExpectColor(At({-3.5f, 1.5f, 0}), BACKGROUND);
    ExpectColor(At({0, -2.5f, 0}), RED);
}

// A star of 10 points, 3 units across, at (4, 0): its first point straight up, the notches
// at 0.6 of the way out.
TEST_F(SoftwareFixture, AStarIsFilledToItsPointsAndNotInItsNotches) {
    SpriteRenderer& star = MakeSprite("star", SpriteShape::Star, {4, 0}, {3, 3}, WHITE, 0);
    star.spikes = 10;
    star.innerRadius = 0.6f;
    rt.Step();
    const float step = PI / 10;  // from a point to the next notch
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        float point = PI / 2 + 2 * step * float(i), notch = point + step;
        ExpectColor(At({4 + 1.3f * std::cos(point), 1.3f * std::sin(point), 0}), WHITE);    // near the tip
        ExpectColor(At({4 + 1.3f * std::cos(notch), 1.3f * std::sin(notch), 0}), BACKGROUND);  // between tips
        ExpectColor(At({4 + 0.7f * std::cos(notch), 0.7f * std::sin(notch), 0}), WHITE);  // inside the notch
    }
}

TEST_F(SoftwareFixture, OverlaysDrawOverTheWorldInLowerLeftPixelsAndBatch) {
    std::vector<int> order;
    // Added first but with the higher order value, so it must run second. Both callbacks capture
    // locals by reference, so the runtime must not be stepped once this test body has ended.
    rt->Static<RenderOverlays>().Add([&](OverlayCanvas& canvas) {
        order.push_back(2);
        for (int i = 0; i < 10; ++i) canvas.FillRect({float(i) * 2, 0, 2, 10}, Color(0, 1, 0, 1));
    }, 10);
    rt->Static<RenderOverlays>().Add([&](OverlayCanvas& canvas) {
        order.push_back(1);
        EXPECT_EQ(canvas.Width(), 320);
        EXPECT_NE(canvas.Sdl(), nullptr);
        Vec3 s = camera.WorldToScreenPoint({0, -0.5f, 0});
        canvas.FillRect({s.x - 2, s.y - 2, 4, 4}, Color(0, 1, 0, 1));  // over the torso
    }, 0);
    rt.Step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Ten rectangles of width 2 cover x 0 to 20 and the bottom 10 rows. Row 175 from the top is
    // inside that strip, and x = 25 is just past its end.
    ExpectColor(Unpack(renderer->PixelAt(5, 175)), Color(0, 1, 0));  // lower-left strip
    ExpectColor(Unpack(renderer->PixelAt(25, 175)), BACKGROUND);
    ExpectColor(At({0, -0.5f, 0}), Color(0, 1, 0));
    EXPECT_EQ(renderer->LastFrame().drawCalls, 3) << "clear, world, and one batch for eleven rectangles";
    EXPECT_EQ(renderer->LastFrame().overlays, 2);
}

TEST_F(SoftwareFixture, ScreenshotIsWrittenWhenDueThenTheRuntimeQuits) {
    // The process id keeps test processes running at the same time from sharing a file. Any
    // leftover is removed first, since the checks below rely on the file not existing yet.
    auto path = std::filesystem::temp_directory_path() / ("knockoff-shot-" + std::to_string(::getpid()) + ".png");
    std::filesystem::remove(path);
    ASSERT_TRUE(renderer->RequestScreenshot(path.string(), 0.1));
    // Three frames make 0.06 s, short of the 0.1 s delay; three more make 0.12 s, so the image is
    // due.
    rt.Step(3, 0.02f);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(rt->IsQuitRequested());
    rt.Step(3, 0.02f);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(rt->IsQuitRequested());

    int w = 0, h = 0, channels = 0;
    // Asking for 4 makes stb_image return four bytes per pixel whatever the file holds, which the
    // offset below depends on. channels receives the file's own count.
    unsigned char* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    Vec3 s = camera.WorldToScreenPoint({0, -0.5f, 0});
    // The loaded image has its top row first, so y is flipped as in At.
    const unsigned char* p = pixels + (size_t(h - 1 - int(s.y)) * size_t(w) + size_t(s.x)) * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    stbi_image_free(pixels);
    std::filesystem::remove(path);
}

TEST(NullRenderer, DrawsNothingAndTakesNoScreenshots) {
    Testing::TestRuntime rt;
    RenderSystem& null = CreateNullRenderer(*rt);
    EXPECT_TRUE(null.IsHeadless());
    // A second request returns the existing null renderer, while asking for a different kind gives
    // nullptr.
    EXPECT_EQ(&CreateNullRenderer(*rt), &null);
    EXPECT_EQ(FindRenderer(*rt), &null);
    EXPECT_EQ(CreateSoftwareRenderer(*rt, 10, 10), nullptr) << "one renderer per runtime";
    EXPECT_FALSE(null.RequestScreenshot("never.png", 0));
    int overlayCalls = 0;
    rt->Static<RenderOverlays>().Add([&](OverlayCanvas&) { ++overlayCalls; });
    rt.Step(3);
    // Overlays are not called even though three frames are counted.
    EXPECT_EQ(overlayCalls, 0);
    EXPECT_EQ(null.LastFrame().frames, 3);
}
