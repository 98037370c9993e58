// Budget: one frame of a Sandbox-like scene (arena outline of 503 points, two hazards, five
// figures of 17 sprites each, a ball with a trail, a burst of particles) plus a HUD-sized
// overlay (bars, separators, indicators, text-like textures), drawn by SDL's software
// renderer at 1280x720: at most 5 ms per frame and at most 16 draw calls (counted).

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>

#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"

using namespace Engine;

namespace {

// Creates one sprite object under parent, or with no parent when it is null, as the hazards are.
// The position and angle are local, so a figure's parts follow its root. The sprite is returned by
// reference so that callers can fill in the outline of a Polygon, which has no parameter here.
SpriteRenderer& Part(Runtime& rt, Transform* parent, SpriteShape shape, Vec2 at, Vec2 size, float degrees, Color c,
                     int order) {
    GameObject& go = rt.CreateGameObject("part", parent);
    go.GetTransform().SetLocalPosition(at);
    go.GetTransform().SetLocalEulerAngles({0, 0, degrees});
    auto& s = go.AddComponent<SpriteRenderer>();
    s.shape = shape;
    s.size = size;
    s.color = c;
    s.sortingOrder = order;
    return s;
}

// The seventeen painted parts: head, nose, neck, two torso parts, three per arm and per leg.
void Figure(Runtime& rt, Vec2 at, Color c) {
    GameObject& root = rt.CreateGameObject("Player");
    root.GetTransform().SetPosition(at);
    Transform* t = &root.GetTransform();
    Color dark = c * 0.8f, bright = c * 1.2f;
    // Sets alpha back to 1 so that both tints are opaque, whatever the scaling did to it.
    dark.a = bright.a = 1;
    Part(rt, t, SpriteShape::Circle, {0, 1.6f}, {0.7f, 0.7f}, 0, c, 2);
    Part(rt, t, SpriteShape::Polygon, {0.35f, 1.6f}, {1, 1}, 0, c, 3).points = {{0, 0.1f}, {0.2f, -0.05f}, {0, -0.1f}};
    Part(rt, t, SpriteShape::Box, {0, 1.15f}, {0.2f, 0.3f}, 0, c, 1);
    Part(rt, t, SpriteShape::Capsule, {0, 0.7f}, {0.7f, 0.8f}, 0, c, 1);
    Part(rt, t, SpriteShape::Capsule, {0, 0.05f}, {0.6f, 0.7f}, 0, c, 1);
    for (int side = 0; side < 2; ++side) {
        float x = side == 0 ? -0.45f : 0.45f;
        Color tint = side == 0 ? dark : bright;
        // The parts outside this loop use orders 1 to 3, so the first side, at 0, sorts behind the
        // torso and the second, at 4, in front of the nose.
        int order = side == 0 ? 0 : 4;
        Part(rt, t, SpriteShape::Capsule, {x, 0.75f}, {0.22f, 0.6f}, side ? -20.f : 20.f, tint, order);
        Part(rt, t, SpriteShape::Capsule, {x * 1.3f, 0.25f}, {0.2f, 0.55f}, side ? -10.f : 10.f, tint, order);
        // Offsets are multiples of x, so one set of numbers serves both sides: the hand lands at
        // -0.63 or 0.63.
        Part(rt, t, SpriteShape::Circle, {x * 1.4f, -0.1f}, {0.22f, 0.22f}, 0, tint, order);
        Part(rt, t, SpriteShape::Capsule, {x * 0.4f, -0.6f}, {0.26f, 0.7f}, 0, tint, order);
        Part(rt, t, SpriteShape::Capsule, {x * 0.45f, -1.25f}, {0.24f, 0.65f}, 0, tint, order);
        Part(rt, t, SpriteShape::Box, {x * 0.55f, -1.62f}, {0.35f, 0.15f}, 0, tint, order);
    }
}

// Holds the runtime and raw pointers into what is built on it. The overlay callback captures this,
// so a Scene must stay at one address while its runtime is stepped.
struct Scene {
    Runtime rt;
    SoftwareRenderer* renderer = nullptr;
    SDL_Texture* text = nullptr;
    Transform* ball = nullptr;

    Scene() {
        rt.Log().SetConsole(false);
        renderer = CreateSoftwareRenderer(rt, 1280, 720);
        GameObject& cam = rt.CreateGameObject("Main Camera");
        cam.GetTransform().SetPosition({0, 0, -10});
        cam.AddComponent<Camera>().orthographicSize = 8;

        auto& arena = rt.CreateGameObject("Arena").AddComponent<LineRenderer>();
        arena.SetWidth(1, 1);
        for (int i = 0; i < 503; ++i) {
            // Indices 0 to 500 run from angle 0 to a full turn, which closes the loop. Indices 501
            // and 502 wrap to 0 and 1, so the line overlaps its first two points.
            float a = 2 * PI * float(i % 501) / 500.0f;
            float x = 12 * std::cos(a), y = 6.5f * std::sin(a);
            // Turns the ellipse by 15 degrees; 0.966 and 0.259 are the cosine and sine.
            arena.positions.push_back({x * 0.966f - y * 0.259f, x * 0.259f + y * 0.966f, 0});
        }
        Part(rt, nullptr, SpriteShape::Box, {-5, -2}, {4, 0.5f}, 30, Color(0.9f, 0.3f, 0.1f), 5);
        Part(rt, nullptr, SpriteShape::Polygon, {5, 2}, {1, 1}, 0, Color(0.9f, 0.3f, 0.1f), 5).points = {
            {-1, -1}, {1, -1}, {1.5f, 0}, {1, 1}, {-1, 1}, {-1.5f, 0}};
        const Color colors[] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.5f, 0.9f}, {0.2f, 0.8f, 0.3f}, {0.9f, 0.8f, 0.2f},
                                {0.7f, 0.3f, 0.8f}};
        // Figures stand at x = -8, -4, 0, 4 and 8, with y alternating between -0.5 and 1.
        for (int i = 0; i < 5; ++i) Figure(rt, {-8.0f + 4.0f * float(i), float(i % 2) * 1.5f - 0.5f}, colors[i]);

        GameObject& b = rt.CreateGameObject("Ball");
        ball = &b.GetTransform();
        // The sprite is a child while the trail sits on the ball object itself, so moving that one
        // transform carries both.
        Part(rt, ball, SpriteShape::Circle, {0, 0}, {1, 1}, 0, Color::White(), 6);
        auto& trail = b.AddComponent<TrailRenderer>();
        trail.startWidth = 0.8f;
        trail.time = 0.4f;
        GameObject& fx = rt.CreateGameObject("Effect");
        auto& burst = fx.AddComponent<ParticleSystem>();
        burst.main.loop = true;
        burst.main.startLifetime = 0.8f;
        burst.emission.bursts = {ParticleBurst{0, 40, 1, 0.01f}};

        // A white 200x24 texture stands for a line of text.
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 24, 32, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_FillRect(s, nullptr, 0xFFFFFFFF);
            text = SDL_CreateTextureFromSurface(renderer->Sdl(), s);
            // The texture has its own copy of the pixels, so the surface can go at once.
            SDL_FreeSurface(s);
        }
        rt.Static<RenderOverlays>().Add([this](OverlayCanvas& canvas) { DrawHud(canvas); });
    }
    ~Scene() {
        // Runs before the members are destroyed, so the texture is released ahead of rt. It is
        // null if creating it failed.
        if (text) SDL_DestroyTexture(text);
    }

    // Five possession bars with ten separators, five indicators, a title and five labels.
    void DrawHud(OverlayCanvas& canvas) {
        for (int i = 0; i < 5; ++i) {
            float y = 690.0f - float(i) * 30;
            canvas.FillRect({20, y, 300, 20}, Color(0, 0, 0, 0.5f));
            // Fill widths grow from 30 to 150 over the 300-wide background, so each bar shows a
            // different level.
            canvas.FillRect({20, y, 30.0f * float(i + 1), 20}, Color(0.2f + 0.15f * float(i), 0.6f, 0.3f, 1));
            // Nine dividing lines per bar, at x = 50, 80 and so on up to 290.
            for (int s = 1; s < 10; ++s) canvas.FillRect({20 + 30.0f * float(s), y, 2, 20}, Color(1, 1, 1, 0.8f));
            const Vec2 arrow[4] = {{1240, 100.0f + 60 * float(i)}, {1250, 120.0f + 60 * float(i)},
                                   {1270, 110.0f + 60 * float(i)}, {1250, 100.0f + 60 * float(i)}};
            canvas.FillQuad(arrow, Color(1, 1, 1, 1));
        }
        canvas.DrawTexture(text, {540, 650, 200, 24});
        // The labels reuse the title's texture, scaled down to 60x16.
        for (int i = 0; i < 5; ++i) canvas.DrawTexture(text, {1150, 100.0f + 60 * float(i), 60, 16});
    }
};

// Times one moved ball plus one runtime step per iteration, with scene building and warm-up
// outside the timed loop. Only the draw-call limit can fail the run; the frame time is left to the
// reported result.
void SandboxFrame_Software1280x720_at_most_5ms_16_draw_calls(benchmark::State& state) {
    Scene scene;
    if (!scene.renderer) {
        state.SkipWithError("software renderer unavailable");
        return;
    }
    float t = 0;
    // Thirty steps make 0.5 s: longer than the trail's 0.4 s, and shorter than the 0.8 s particle
    // lifetime.
    for (int i = 0; i < 30; ++i) scene.rt.Step(1.0f / 60.0f);  // trail and particles under way
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        // Moved before the step so that the frame sees the new position and the trail keeps
        // growing. One loop takes about 377 frames.
        scene.ball->SetPosition({4 * std::cos(t), 3 * std::sin(t), 0});
        scene.rt.Step(1.0f / 60.0f);
    }
    // These figures describe the last frame drawn, not an average over the run.
    const RenderStats& stats = scene.renderer->LastFrame();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
    state.counters["renderers"] = stats.renderers;
    if (stats.drawCalls > 16) state.SkipWithError("more than 16 draw calls per frame");
}
// At 5 ms a frame, two seconds is about 400 frames, enough for one full loop of the ball.
BENCHMARK(SandboxFrame_Software1280x720_at_most_5ms_16_draw_calls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
