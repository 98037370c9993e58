// The game's content types refuse the values that would take the game down: counts that
// allocate without end, times that hang a frame, amounts the physics engine aborts on. Each
// row is one such value and the largest (or smallest) one the field still takes.

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "platform/assets/Assets.h"
#include "tests/support/Harness.h"

namespace {

using Engine::Assets;
using Engine::Json;
using Engine::Runtime;

struct Row {
    const char* type;
    const char* bad;       // the fields that are refused
    const char* says;      // after "field "
    const char* edge;      // fields at the edge of the range, taken
};

// Components, each alone on an object of a scene.
const Row COMPONENTS[] = {
    // 22 GB of outline points.
    {"ArenaCreator", R"({"resolution": 2000000000})", "'resolution': 2000000000 is out of range (must be from 3 to 4096)",
     R"({"resolution": 4096})"},
    // A reservation of 2e9 particles.
    {"ParticleSystem", R"({"maxParticles": 2000000000})", "'maxParticles': 2000000000 is out of range (must be from 0 to 10000)",
     R"({"maxParticles": 10000})"},
    // A looping cycle this short never lets a frame end.
    {"ParticleSystem", R"({"duration": 1e-30, "loop": true})", "'duration': 1e-30 is out of range (must be from 0.01 to 10000)",
     R"({"duration": 0.01, "loop": true})"},
    // Glyphs of a font this size do not fit in memory.
    {"Text", R"({"fontSize": 100000})", "'fontSize': 100000 is out of range (must be from 1 to 500)", R"({"fontSize": 500})"},
    // The physics engine aborts on a negative damping.
    {"Rigidbody2D", R"({"angularDrag": -1})", "'angularDrag': -1 is out of range (must be from 0 to 1000000)",
     R"({"angularDrag": 0})"},
    {"Rigidbody2D", R"({"mass": 1e39})", "'mass': 1e+39 is out of range (beyond single precision)", R"({"mass": 1000000})"},
    {"CircleCollider2D", R"({"radius": 1e9})", "'radius': 1000000000 is out of range (must be from 0 to 100000)",
     R"({"radius": 100000})"},
    {"BoxCollider2D", R"({"size": [1, -3]})", "'size': y -3 is out of range (must be from 0 to 100000)", R"({"size": [0, 0]})"},
    // Cutting an outline into convex pieces takes the cube of its points.
    {"PolygonCollider2D", nullptr, "'points': a list of 257 elements is too long (at most 256)", nullptr},
    // A chain folded onto itself pairs every edge with every other in the broad phase.
    {"EdgeCollider2D", nullptr, "'points': a list of 2049 elements is too long (at most 2048)", nullptr},
    // Every frame keeps a point for as long as the trail lasts.
    {"TrailRenderer", R"({"time": 1e9})", "'time': 1000000000 is out of range (must be from 0 to 60)", R"({"time": 60})"},
    // A room larger than the room service holds.
    {"NetworkManager", R"({"_maxPlayersPvpMode": 300})", "'_maxPlayersPvpMode': 300 is out of range (must be from 1 to 255)",
     R"({"_maxPlayersPvpMode": 255})"},
    // One possession bar separator per step: millions of objects.
    {"BallGameManager", R"({"possessionStep": 1e-6})", "'possessionStep': 1e-06 is out of range (must be from 0.5 to 3600)",
     R"({"possessionStep": 0.5, "maximumPossession": 3600})"},
    // A countdown that never ends.
    {"MatchStarter", R"({"timer": 2000000000})", "'timer': 2000000000 is out of range (must be from -600 to 600)",
     R"({"timer": 600})"},
    {"CanvasScaler", R"({"scaleFactor": 0})", "'scaleFactor': 0 is out of range (must be from 0.01 to 100)",
     R"({"scaleFactor": 0.01})"},
};

// Settings assets, each a file of its own.
const Row SETTINGS[] = {
    // sqrt of a negative friction mixes into every contact as not-a-number.
    {"PhysicsMaterial2D", R"({"friction": -1})", "'friction': -1 is out of range (must be from 0 to 100)", R"({"friction": 100})"},
    {"VisualSettings", nullptr, "'colors': a list of 257 elements is too long (at most 256)", nullptr},
    {"AnalyticsModuleSettings", R"({"adjustLogLevel": 9})", "'adjustLogLevel': 9 is out of range (must be from 1 to 7)",
     R"({"adjustLogLevel": 7})"},
    {"GameSetupSettings", R"({"CameraViewRadius": -2})", "'CameraViewRadius': -2 is out of range (must be from 0 to 100000)",
     R"({"CameraViewRadius": 0})"},
};

// N copies of one element.
Json ListOf(size_t n, Json element) {
    Json list = Json::array();
    for (size_t i = 0; i < n; ++i) list.push_back(element);
    return list;
}

// A zigzag of N points inside one unit square.
Json Zigzag(size_t n) {
    Json points = Json::array();
    for (size_t i = 0; i < n; ++i) points.push_back({i % 2 ? 1.0 : 0.0, double(i) / double(n)});
    return points;
}

// Rows without literal fields: one element past the list's limit, and the limit itself.
Json ListFields(const Row& row, size_t extra) {
    std::string type = row.type;
    if (type == "PolygonCollider2D") return {{"points", ListOf(256 + extra, {0, 0})}};
    if (type == "EdgeCollider2D") return {{"points", Zigzag(2048 + extra)}};
    return {{"colors", ListOf(256 + extra, {1, 1, 1, 1})}};
}

Json BadFields(const Row& row) { return row.bad ? Json::parse(row.bad) : ListFields(row, 1); }
Json EdgeFields(const Row& row) { return row.edge ? Json::parse(row.edge) : ListFields(row, 0); }

struct Fixture {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Assets& assets = rt->Static<Assets>();
    Fixture() { assets.Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()); }

    bool LoadScene(const std::string& type, const Json& fields) {
        Json scene = {{"objects", {{{"name", "A"}, {"components", {{{"type", type}, {"fields", fields}}}}}}}};
        assets.AddTextAsset("scenes/Limits", scene.dump());
        return rt->LoadSceneNow("Limits") && !rt.LogContains("Scene 'Limits' failed to load");
    }
    bool LoadSettings(const std::string& path, const std::string& type, const Json& fields) {
        assets.AddTextAsset("settings/" + path, Json{{"type", type}, {"fields", fields}}.dump());
        return assets.LoadSettings(path) != nullptr;
    }
};

}  // namespace

TEST(ContentLimits, ComponentsRefuseWhatWouldTakeTheGameDownAndTakeTheirRangesEdges) {
    for (const Row& row : COMPONENTS) {
        SCOPED_TRACE(std::string(row.type) + " " + row.says);
        Fixture f;
        EXPECT_FALSE(f.LoadScene(row.type, BadFields(row)));
        EXPECT_EQ(f.rt->ObjectCount(), 0u);
        EXPECT_TRUE(f.rt.LogContains(std::string("scenes/Limits.json: objects[0] 'A' > components[0] '") + row.type +
                                     "': field " + row.says))
            << f.rt.CapturedLog();

        Fixture edge;
        EXPECT_TRUE(edge.LoadScene(row.type, EdgeFields(row))) << edge.rt.CapturedLog();
        edge.rt.Step(2);
    }
}

TEST(ContentLimits, SettingsAssetsRefuseWhatWouldTakeTheGameDownAndTakeTheirRangesEdges) {
    int n = 0;
    for (const Row& row : SETTINGS) {
        SCOPED_TRACE(std::string(row.type) + " " + row.says);
        Fixture f;
        std::string path = "Limits" + std::to_string(n++);
        EXPECT_FALSE(f.LoadSettings(path, row.type, BadFields(row)));
        EXPECT_TRUE(f.rt.LogContains("settings/" + path + ".json: field " + row.says)) << f.rt.CapturedLog();
        EXPECT_TRUE(f.LoadSettings(path + "Edge", row.type, EdgeFields(row))) << f.rt.CapturedLog();
    }
}
