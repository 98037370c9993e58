#include <gtest/gtest.h>

#include "platform/assets/Assets.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct RenderAssetsFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Assets& assets = rt->Static<Assets>();

    void SetUp() override {
        // The registry is filled and the project text added before Configure, which receives both.
        // A failed ASSERT here keeps the test body from running against unconfigured assets.
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterRenderTypes(*registry);
        assets.AddTextAsset("project", R"({"layers": ["Default"]})");
        ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
    }
};

}  // namespace

TEST_F(RenderAssetsFixture, SceneFilesSetRenderFields) {
    // The scene mixes accepted spellings: colours as a hex string or as an array without alpha,
    // and positions with two or three numbers. Particle fields are written flat, although duration
    // ends up in main and bursts in emission.
    assets.AddTextAsset("scenes/Look", R"({"objects": [
      {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "fields": {"orthographicSize": 8}}]},
      {"name": "Head", "components": [{"type": "SpriteRenderer", "fields": {"shape": "polygon",
          "points": [[0, 0], [1, 0], [0, 1]], "color": "#FF000080", "sortingOrder": 3, "material": {"_Amount": 0.5}}}]},
      {"name": "Outline", "components": [{"type": "LineRenderer", "fields": {"positions": [[0, 0], [1, 1, 0]],
          "startWidth": 0.5, "loop": true}}]},
      {"name": "Ball", "components": [{"type": "TrailRenderer", "fields": {"time": 0.3, "colorGradient":
          {"colorKeys": [{"color": [0, 1, 0], "time": 0}], "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]}}}]},
      {"name": "Fx", "components": [{"type": "ParticleSystem", "fields": {"duration": 3, "startColor": [0, 0, 1],
          "bursts": [{"time": 0, "count": 7}], "playOnAwake": false}}]}
    ]})");
    ASSERT_TRUE(rt->LoadSceneNow("Look"));

    EXPECT_FLOAT_EQ(Testing::Found(Camera::Main(*rt), "the main camera").orthographicSize, 8);
    auto* sprite = &Testing::ComponentOf<SpriteRenderer>(Testing::ObjectNamed(*rt, "Head"));
    EXPECT_EQ(sprite->shape, SpriteShape::Polygon);
    EXPECT_EQ(sprite->points.size(), 3u);
    EXPECT_EQ(sprite->sortingOrder, 3);
    EXPECT_FLOAT_EQ(sprite->Amount(), 0.5f);
    // The last two hex digits of #FF000080 are the alpha: 0x80 is 128 of 255.
    EXPECT_NEAR(sprite->color.a, 128 / 255.0f, 1e-6);
    auto* line = &Testing::ComponentOf<LineRenderer>(Testing::ObjectNamed(*rt, "Outline"));
    EXPECT_EQ(line->GetPositionCount(), 2);
    EXPECT_TRUE(line->loop);
    EXPECT_FLOAT_EQ(line->startWidth, 0.5f);
    auto* trail = &Testing::ComponentOf<TrailRenderer>(Testing::ObjectNamed(*rt, "Ball"));
    // Halfway between alpha 1 at time 0 and alpha 0 at time 1. The single colour key applies at
    // this time too, so green stays 1.
    EXPECT_NEAR(trail->colorGradient.Evaluate(0.5f).a, 0.5f, 1e-5);
    EXPECT_EQ(trail->colorGradient.Evaluate(0.5f).g, 1);
    auto* fx = &Testing::ComponentOf<ParticleSystem>(Testing::ObjectNamed(*rt, "Fx"));
    EXPECT_FLOAT_EQ(fx->main.duration, 3);
    ASSERT_EQ(fx->emission.bursts.size(), 1u);
    EXPECT_EQ(fx->emission.bursts[0].count, 7);
    EXPECT_FALSE(fx->IsPlaying());
}

TEST_F(RenderAssetsFixture, BadRenderFieldsFailTheFileWithALogLine) {
    struct Case { const char* fields; const char* fragment; };
    const Case cases[] = {
        {R"({"type": "SpriteRenderer", "fields": {"shape": "hexagon"}})", "shape"},
        {R"({"type": "SpriteRenderer", "fields": {"material": {"_Amount": "half"}}})", "_Amount"},
        {R"({"type": "TrailRenderer", "fields": {"colorGradient": {"colorKeys": [{"time": 0}]}}})", "color"},
        {R"({"type": "ParticleSystem", "fields": {"bursts": [{"count": -3}]}})", "count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        rt.Log().ClearCaptured();
        assets.AddTextAsset("scenes/Bad", std::string(R"({"objects": [{"name": "X", "components": [)") + c.fields + "]}]}");
        rt->LoadSceneNow("Bad");
        EXPECT_EQ(rt->FindGameObject("X"), nullptr);
        EXPECT_TRUE(rt.LogContains(c.fragment));
    }
}
