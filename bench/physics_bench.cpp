// Budgets, for a 5-player arena at the fixed step of 0.02 s (5 ragdolls of 17 hinged bodies,
// an elliptical edge outline, a ball, two hazards, each figure dragged by a spring):
//   physics step (b2World::Step) p50 <= 250 us; whole frame (all hooks, contact delivery,
//   transform sync, tweens) p50 <= 400 us; engine overhead (frame - step) <= 25 % of the step,
//   as a ratio in the same run; no heap allocation per frame after warm-up; >= 20 arenas per
//   core in real time (20 arenas stepped one frame each within 20 ms).
//
// Heap allocations are counted by replacing malloc (which Box2D's b2Alloc and operator new
// both end in) and operator new, only around the measured frames.

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include <box2d/box2d.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/assets/Assets.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CapsuleCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/SpringJoint2D.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TransformTweens.h"


namespace {

using namespace Engine;

constexpr float FIXED_STEP = 0.02f;
constexpr int PLAYERS = 5;
constexpr int WARM_UP_FRAMES = 250;

// ---------------------------------------------------------------- the arena's components

// Counts contacts, as the game's contact handlers would look at them.
struct ContactProbe : Behaviour {
    int contacts = 0;
    void OnCollisionEnter2D(const Collision2D& c) override { contacts += c.ContactCount(); }
};

// Reads its body every fixed step, as a body synchroniser does on the owner's side.
struct BodyReader : Behaviour {
    Rigidbody2D* body = nullptr;
    Vec2 position, velocity;
    float rotation = 0;
    void Awake() override { body = GetComponent<Rigidbody2D>(); }
    void FixedUpdate() override {
        position = body->GetPosition();
        rotation = body->GetRotation();
        velocity = body->GetVelocity();
    }
};

// Moves a figure's drag spring along a loop through the arena every frame, as a finger would.
struct PointerDriver : Behaviour {
    SpringJoint2D* spring = nullptr;
    float phase = 0;
    Vec2 centre;
    void Update() override {
        float t = GetRuntime().Time().time * 1.3f + phase;
        spring->SetConnectedAnchor(centre + Vec2{3.5f * std::sin(t), 2.5f * std::cos(t * 0.7f)});
    }
};

struct PartLayout {
    const char* name;
    int parent;  // index of the part it hangs from, -1 for none
    enum Shape { BOX, CAPSULE, CIRCLE } shape;
    Vec2 size;      // box / capsule size, or (radius, -) for circles
    Vec2 position;  // relative to the figure's root
    Vec2 anchor;    // the hinge point, in the part's own space
    float lower, upper;
};

// Seventeen parts: head with nose, neck, two torso parts, three per arm and per leg.
std::vector<PartLayout> FigureParts() {
    std::vector<PartLayout> parts = {
        {"UpperTorso", -1, PartLayout::BOX, {0.6f, 0.7f}, {0, 0.35f}, {0, 0}, 0, 0},
        {"LowerTorso", 0, PartLayout::BOX, {0.55f, 0.6f}, {0, -0.3f}, {0, 0.3f}, -20, 20},
        {"Neck", 0, PartLayout::CAPSULE, {0.2f, 0.3f}, {0, 0.8f}, {0, -0.15f}, -30, 30},
        {"Head", 2, PartLayout::CIRCLE, {0.3f, 0}, {0, 1.2f}, {0, -0.25f}, -40, 40},
        {"Nose", 3, PartLayout::BOX, {0.12f, 0.1f}, {0.3f, 1.2f}, {-0.06f, 0}, -5, 5},
    };
    for (float side : {-1.0f, 1.0f}) {
        int upperArm = int(parts.size());
        parts.push_back({"UpperArm", 0, PartLayout::CAPSULE, {0.22f, 0.6f}, {side * 0.42f, 0.4f}, {0, 0.25f}, -150, 150});
        parts.push_back({"LowerArm", upperArm, PartLayout::CAPSULE, {0.2f, 0.55f}, {side * 0.42f, -0.15f}, {0, 0.25f}, -140, 10});
        parts.push_back({"Hand", upperArm + 1, PartLayout::CIRCLE, {0.12f, 0}, {side * 0.42f, -0.52f}, {0, 0.1f}, -40, 40});
        int upperLeg = int(parts.size());
        parts.push_back({"UpperLeg", 1, PartLayout::CAPSULE, {0.26f, 0.7f}, {side * 0.15f, -0.9f}, {0, 0.3f}, -90, 60});
        parts.push_back({"LowerLeg", upperLeg, PartLayout::CAPSULE, {0.24f, 0.65f}, {side * 0.15f, -1.55f}, {0, 0.3f}, -10, 130});
        parts.push_back({"Foot", upperLeg + 1, PartLayout::BOX, {0.3f, 0.12f}, {side * 0.15f + 0.08f, -1.92f}, {-0.08f, 0.05f}, -30, 30});
    }
    return parts;
}

// One participant's arena: its own runtime, as each room member (or each bot) would have.
class Arena {
public:
    Arena() : m_runtime(std::make_unique<Runtime>("bench")) {
        Runtime::Scope scope(*m_runtime);
        m_runtime->Log().SetConsole(false);
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterPhysicsTypes(*registry);
        // The project's layers and collision matrix.
        m_runtime->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry);
        m_world = &m_runtime->Static<PhysicsWorld2D>();
        const ProjectSettings& project = m_runtime->Static<Assets>().Project();
        int player = project.NameToLayer("Player").value_or(0);
        int hazard = project.NameToLayer("Hazard").value_or(0);
        int ball = project.NameToLayer("Ball").value_or(0);
        int arena = project.NameToLayer("Arena").value_or(0);
        int pointer = project.NameToLayer("Pointer").value_or(0);

        BuildOutline(arena);
        GameObject& catcher = m_runtime->CreateGameObject("PointerCatcher");
        catcher.SetLayer(pointer);
        catcher.GetTransform().SetPosition({0, 0, 1});
        catcher.AddComponent<BoxCollider2D>().SetSize({200, 200});

        GameObject& ballObject = m_runtime->CreateGameObject("Ball");
        ballObject.SetLayer(ball);
        ballObject.GetTransform().SetPosition({0, 3, 0});
        ballObject.AddComponent<Rigidbody2D>().SetLinearDrag(0.2f);
        ballObject.AddComponent<CircleCollider2D>().SetRadius(0.4f);
        ballObject.AddComponent<ContactProbe>();

        GameObject& spinner = m_runtime->CreateGameObject("Spinner");
        spinner.SetLayer(hazard);
        spinner.GetTransform().SetPosition({0, -3.5f, 0});
        spinner.AddComponent<BoxCollider2D>().SetSize({3, 0.3f});
        spinner.AddComponent<ContactProbe>();
        LocalRotate(spinner.GetTransform(), {0, 0, -360}, 4, RotateMode::LocalAxisAdd).SetEase(Ease::Linear).SetLoops(-1);
        GameObject& spike = m_runtime->CreateGameObject("Spike");
        spike.SetLayer(hazard);
        spike.GetTransform().SetPosition({7, -4.5f, 0});
        spike.AddComponent<PolygonCollider2D>().SetPoints({{-0.6f, 0}, {0.6f, 0}, {0, 1.2f}});
        spike.AddComponent<ContactProbe>();

        for (int i = 0; i < PLAYERS; ++i) BuildFigure(i, player);
    }

    Runtime& GetRuntime() { return *m_runtime; }
    PhysicsWorld2D& World() { return *m_world; }
    void Frame() { m_runtime->Step(FIXED_STEP); }

private:
    // The outline as ArenaCreator makes it: a rotated ellipse, the collider on the band's inner edge.
    void BuildOutline(int layer) {
        const Vec2 radius{12, 7};
        const float width = 1, rotation = 10 * DEG2RAD;
        const int resolution = 500;
        auto point = [&](float angle) {
            float x = radius.x * std::cos(angle), y = radius.y * std::sin(angle);
            return Vec2{x * std::cos(rotation) - y * std::sin(rotation), x * std::sin(rotation) + y * std::cos(rotation)};
        };
        std::vector<Vec2> points{point(0)};
        for (int i = 1; i <= resolution + 1; ++i) points.push_back(point(float(i) / float(resolution) * 2 * 3.1415927f));
        points.push_back(point(0));
        for (Vec2& p : points) p = p - p.Normalized() * (width * 0.5f);
        GameObject& outline = m_runtime->CreateGameObject("Arena");
        outline.SetLayer(layer);
        outline.AddComponent<EdgeCollider2D>().SetPoints(points);
    }

    void BuildFigure(int index, int layer) {
        Vec2 origin{-8.0f + 4.0f * float(index), 0.5f};
        GameObject& root = m_runtime->CreateGameObject("Player" + std::to_string(index));
        root.GetTransform().SetPosition(origin);
        std::vector<Rigidbody2D*> bodies;
        for (const PartLayout& layout : FigureParts()) {
            GameObject& part = m_runtime->CreateGameObject(layout.name, &root.GetTransform());
            part.SetLayer(layer);
            part.GetTransform().SetLocalPosition(layout.position);
            auto& body = part.AddComponent<Rigidbody2D>();
            body.SetMass(layout.shape == PartLayout::CIRCLE ? 0.5f : 1.0f);
            body.SetLinearDrag(0.5f);  // the drag while grabbing
            switch (layout.shape) {
                case PartLayout::BOX: part.AddComponent<BoxCollider2D>().SetSize(layout.size); break;
                case PartLayout::CAPSULE: part.AddComponent<CapsuleCollider2D>().SetSize(layout.size); break;
                case PartLayout::CIRCLE: part.AddComponent<CircleCollider2D>().SetRadius(layout.size.x); break;
            }
            part.AddComponent<ContactProbe>();
            part.AddComponent<BodyReader>();
            if (layout.parent >= 0) {
                auto& hinge = part.AddComponent<HingeJoint2D>();
                hinge.SetConnectedBody(bodies[size_t(layout.parent)]);
                hinge.SetAnchor(layout.anchor);
                hinge.SetUseLimits(true);
                hinge.SetLimits({layout.lower, layout.upper});
            }
            bodies.push_back(&body);
        }
        GameObject& torso = bodies.front()->GetGameObject();
        auto& spring = torso.AddComponent<SpringJoint2D>();
        spring.SetAutoConfigureDistance(false);
        spring.SetDistance(0);
        spring.SetFrequency(5);
        spring.SetConnectedAnchor(torso.GetTransform().GetPosition().XY());
        auto& driver = root.AddComponent<PointerDriver>();
        driver.spring = &spring;
        driver.phase = float(index) * 1.7f;
        driver.centre = {origin.x * 0.5f, 0};
    }

    std::unique_ptr<Runtime> m_runtime;
    PhysicsWorld2D* m_world = nullptr;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    size_t k = size_t(p * double(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

void Arena5_step_p50_le_250us_frame_p50_le_400us_overhead_le_25pct_no_allocs(benchmark::State& state) {
    Arena arena;
    for (int i = 0; i < WARM_UP_FRAMES; ++i) arena.Frame();
    std::vector<double> frames, steps, overheads, collides, solves, tois;
    const size_t capacity = 100000;
    for (auto* v : {&frames, &steps, &overheads, &collides, &solves, &tois}) v->reserve(capacity);
    Bench::AllocationMark allocationsBefore;
    for (auto _ : state) {
        Bench::CountAllocations(true);
        auto start = std::chrono::steady_clock::now();
        arena.Frame();
        auto end = std::chrono::steady_clock::now();
        Bench::CountAllocations(false);
        if (frames.size() < capacity) {
            double frame = std::chrono::duration<double, std::micro>(end - start).count();
            double step = double(arena.World().LastStepMilliseconds()) * 1000.0;
            const b2Profile& profile = arena.World().World().GetProfile();
            frames.push_back(frame);
            steps.push_back(step);
            overheads.push_back(frame - step);
            collides.push_back(profile.collide * 1000.0);
            solves.push_back(profile.solve * 1000.0);
            tois.push_back(profile.solveTOI * 1000.0);
        }
    }
    double n = double(state.iterations());
    double stepP50 = Percentile(steps, 0.5), frameP50 = Percentile(frames, 0.5), overheadP50 = Percentile(overheads, 0.5);
    state.counters["step_p50_us"] = stepP50;
    state.counters["step_p99_us"] = Percentile(steps, 0.99);
    state.counters["frame_p50_us"] = frameP50;
    state.counters["frame_p99_us"] = Percentile(frames, 0.99);
    state.counters["overhead_p50_us"] = overheadP50;
    state.counters["collide_p50_us"] = Percentile(collides, 0.5);
    state.counters["solve_p50_us"] = Percentile(solves, 0.5);
    state.counters["toi_p50_us"] = Percentile(tois, 0.5);
    state.counters["overhead_ratio"] = stepP50 > 0 ? overheadP50 / stepP50 : 0;
    Bench::ReportAllocationsPerFrame(state, allocationsBefore, n);
    state.counters["arenas_per_core"] = frameP50 > 0 ? FIXED_STEP * 1e6 / frameP50 : 0;
    state.counters["contacts"] = arena.World().ContactCount();
    state.counters["touching_pairs"] = arena.World().TouchingPairCount();
    state.counters["bodies"] = arena.World().BodyCount();
    state.counters["joints"] = arena.World().JointCount();
}
BENCHMARK(Arena5_step_p50_le_250us_frame_p50_le_400us_overhead_le_25pct_no_allocs)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// Twenty participants' arenas on one core: one frame of each must fit in one fixed step (20 ms).
void TwentyArenas_one_frame_each_le_20ms(benchmark::State& state) {
    std::vector<std::unique_ptr<Arena>> arenas;
    for (int i = 0; i < 20; ++i) arenas.push_back(std::make_unique<Arena>());
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        for (auto& a : arenas) a->Frame();
    for (auto _ : state)
        for (auto& a : arenas) a->Frame();
    state.counters["arenas"] = double(arenas.size());
}
BENCHMARK(TwentyArenas_one_frame_each_le_20ms)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
