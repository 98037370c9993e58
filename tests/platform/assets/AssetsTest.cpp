/*
 * Feeds JSON content to the asset loader and checks either the objects it builds or the log line
 * and the empty runtime that a refusal leaves. A test configures the loader with a project text
 * and a registry of component types, adds further texts under paths without an extension, and then
 * loads them as scenes, templates or settings assets. Loops reuse one runtime and one asset path,
 * so they clear the captured log before a case and replace the text under that path. The last
 * fixture writes real files to a temporary folder instead, to tell a kept read from a fresh one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/assets/Assets.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Carries fields of many kinds for the loader to fill. The initial values matter: a field that the
// file leaves out keeps them, as laps does in the Arena scene.
struct Mover : Behaviour {
    float speed = 1.5f;
    int laps = 0;
    std::string label = "mover";
    Vec3 offset;
    Color tint = Color::White();
    LayerMask mask;
    Ref<GameObject> target;
    std::vector<Ref<Mover>> friends;
    TemplateRef spawn;
    std::vector<Vec2> path;
    uint8_t level = 0;
    // Not visited below, so no file can set it. Only Awake() does, which makes it a witness of
    // what was resolved by then.
    bool awokeWithTarget = false;
    void VisitFields(FieldVisitor& v) {
        v.Field("speed", speed);
        // Narrower than the int that holds it, so there are two limits: 2000000000 fits an int and
        // is measured against 0 to 100, while a number beyond an int is reported with the int's
        // own range.
        v.Field("laps", laps, {.min = 0, .max = 100});
        // The range holds for each coordinate and maxCount for the list: [3, 11] fails on its y,
        // and five points fail on their number.
        v.Field("path", path, {.min = -10, .max = 10, .maxCount = 4});
        // Declares no range, so the limits are those of uint8_t: 256 is refused and not wrapped to
        // 0.
        v.Field("level", level);
        v.Field("label", label);
        v.Field("offset", offset);
        v.Field("tint", tint);
        v.Field("mask", mask);
        v.Field("target", target);
        v.Field("friends", friends);
        v.Field("spawn", spawn);
    }
    void Awake() override { awokeWithTarget = bool(target); }
};

struct Tuning : SettingsAsset {
    float gravity = 9.8f;
    // Plain pointers to other settings assets, which a file gives by name. They can form a circle,
    // so an asset that is dropped must not stay in another one's list.
    std::vector<Tuning*> others;
    void VisitFields(FieldVisitor& v) {
        v.Field("gravity", gravity, {.min = -1000, .max = 1000});
        v.Field("others", others);
    }
};

struct UsesTuning : Behaviour {
    Tuning* tuning = nullptr;
    void VisitFields(FieldVisitor& v) { v.Field("tuning", tuning); }
};

// The registered strings are what files write under "type". For settings the same string also
// serves as the path when LoadSettings is called with a type and no name.
std::shared_ptr<ComponentRegistry> MakeRegistry() {
    auto registry = std::make_shared<ComponentRegistry>();
    registry->Register<Mover>("Mover");
    registry->Register<UsesTuning>("UsesTuning");
    registry->RegisterSettings<Tuning>("Tuning");
    return registry;
}

struct AssetsFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Assets& assets = rt->Static<Assets>();

    // The project text has to be added before Configure, which reads it. The folder does not
    // exist, so the content of these tests comes from added texts alone.
    void SetUp() override {
        // A layer's number is its position in this list: Default is 0, Water 1 and Pointer 2.
        // Later tests rely on these numbers.
        assets.AddTextAsset("project", R"({"layers": ["Default", "Water", "Pointer"], "fixedDeltaTime": 0.01,
                                           "ignoredCollisions": [["Pointer", "Default"]]})");
        ASSERT_TRUE(assets.Configure("/nonexistent-content", MakeRegistry()));
    }
};

}  // namespace

TEST_F(AssetsFixture, ProjectSettingsGiveLayersMatrixAndFixedStep) {
    EXPECT_EQ(assets.Project().NameToLayer("Pointer"), 2);
    EXPECT_EQ(assets.Project().NameToLayer("Default"), 0);
    EXPECT_FALSE(assets.Project().NameToLayer("Lava"));
    // The project lists the pair as Pointer, Default and it is asked here as 0, 2, so the order
    // within an ignored pair makes no difference.
    EXPECT_FALSE(assets.Project().LayersCollide(0, 2));
    EXPECT_TRUE(assets.Project().LayersCollide(1, 2));
    EXPECT_FLOAT_EQ(rt->Time().fixedDeltaTime, 0.01f);
}

TEST_F(AssetsFixture, SceneBuildsObjectsFieldsAndReferencesBeforeAwake) {
    // Added before the scene because Mover's "spawn" names it, and a scene that names an unknown
    // template is refused.
    assets.AddTextAsset("templates/Ball", R"({"object": {"name": "Ball"}})");
    // Root's component refers to Root/Child, which stands later in the same text, so references
    // can only be resolved once the whole tree exists. The child is inactive and its component
    // disabled, which must not hide them from a reference.
    assets.AddTextAsset("scenes/Arena", R"({"objects": [
      {"name": "Root", "layer": "Water", "position": [1, 2], "rotation": 90, "scale": 2,
       "components": [{"type": "Mover", "fields": {"speed": 3, "label": "lead", "tint": "#FF000080",
                       "offset": [1, 2, 3], "mask": ["Water", "Pointer"], "target": {"ref": "Root/Child"},
                       "friends": [{"ref": "Root/Child"}, null], "spawn": "templates/Ball"}}],
       "children": [{"name": "Child", "active": false, "components": [{"type": "Mover", "enabled": false}]}]}
    ]})");
    // The load is only requested here. The scene is built during the step that follows, so nothing
    // can be looked up before it.
    rt->LoadScene("Arena");
    rt.Step();
    GameObject* root = rt->FindGameObject("Root");
    ASSERT_NE(root, nullptr);
    auto* mover = root->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(root->GetLayer(), 1);
    EXPECT_FLOAT_EQ(root->GetTransform().GetPosition().y, 2);
    EXPECT_NEAR(root->GetTransform().GetEulerAngles().z, 90, 1e-3);
    EXPECT_FLOAT_EQ(root->GetTransform().GetLocalScale().x, 2);
    EXPECT_FLOAT_EQ(mover->speed, 3);
    EXPECT_EQ(mover->laps, 0) << "fields absent from the file keep the constructor's value";
    EXPECT_EQ(mover->label, "lead");
    // The last two hex digits of #FF000080 are the alpha: 0x80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(mover->tint.a, 128 / 255.0f, 1e-6);
    // Water is layer 1 and Pointer layer 2, so the mask is (1 << 1) | (1 << 2), which is 6.
    EXPECT_EQ(mover->mask.value, 0b110u);
    EXPECT_TRUE(mover->awokeWithTarget) << "references are resolved before the creation hook";
    GameObject& child = mover->target->GetTransform().GetGameObject();
    EXPECT_EQ(child.Name(), "Child");
    EXPECT_FALSE(child.IsActiveSelf());
    EXPECT_FALSE(Testing::ComponentOf<Mover>(child).IsEnabled());
    ASSERT_EQ(mover->friends.size(), 2u);
    // The same path gave a GameObject for target and gives a Mover here: the field's type decides
    // what a reference yields.
    EXPECT_EQ(mover->friends[0].Get(), child.GetComponent<Mover>());
    // A null in the list keeps its place as an empty reference, which is why the size above is 2
    // and not 1.
    EXPECT_FALSE(mover->friends[1]);
    EXPECT_EQ(mover->spawn.Name(), "Ball");
}

TEST_F(AssetsFixture, BrokenFilesFailWithOneLineNamingFileAndPlace) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // The expected place is a path from the object's index and name through its children to the
    // component's index and type. In the last case the text is 13 characters long, so its end is
    // reported as column 14. In the "Missing" case both references to A are good, and the fault
    // lies in the second component alone.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Rocket"}]}]})",
         "scenes/Bad.json: objects[0] 'A' > components[0] 'Rocket': unknown component type 'Rocket'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Mover", "fields": {"sped": 2}}]}]})",
         "scenes/Bad.json: objects[0] 'A' > components[0] 'Mover': unknown field 'sped'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Mover", "fields": {"target": {"ref": "A/Nope"}}}]}]})",
         "scenes/Bad.json: objects[0] 'A' > components[0] 'Mover': broken reference 'A/Nope'"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Mover", "fields": {"speed": "fast"}}]}]}]})",
         "scenes/Bad.json: objects[0] 'A' > children[0] 'B' > components[0] 'Mover': field 'speed': expected a number"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Mover", "fields": {"friends": [{"ref": "A"}], "target": {"ref": "A"}}}, {"type": "UsesTuning", "fields": {"tuning": "Missing"}}]}]})",
         "cannot load settings asset 'Missing'"},
        {R"({"objects": [{"name": "A", "layer": "Lava"}]})", "scenes/Bad.json: objects[0] 'A': unknown layer \"Lava\""},
        {R"({"objects": [{"nam": "A"}]})", "unknown key 'nam'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Mover", "fields": {"spawn": "templates/None"}}]}]})",
         "no template 'templates/None'"},
        {R"({"objects": [)", "scenes/Bad.json:1:14: not valid JSON"},
    };
    for (const Case& c : cases) {
        // Without this a line logged by an earlier case could satisfy the checks of a later one.
        rt.Log().ClearCaptured();
        assets.AddTextAsset("scenes/Bad", c.json);
        rt->LoadScene("Bad");
        rt.Step();
        // Object A is sound in several cases and only something inside it is wrong, yet nothing of
        // the scene may remain.
        EXPECT_EQ(rt->ObjectCount(), 0u) << c.json;
        EXPECT_TRUE(rt.LogContains(c.expected)) << c.json;
        EXPECT_TRUE(rt.LogContains("Scene 'Bad' failed to load")) << c.json;
    }
}

// Values a component could not live with: numbers beyond a float, outside a field's declared
// range, lists longer than it takes. The whole file is refused with one line naming the place.
TEST_F(AssetsFixture, OutOfRangeValuesAreRefusedWithFileObjectAndField) {
    struct Case {
        const char* object;    // the JSON of objects[0]
        const char* expected;  // after "scenes/Bad.json: objects[0] 'A'"
    };
    // The message shows which limit was met first. For laps, 2000000000 is held against the
    // declared 0 to 100, but 18446744073709551615 does not fit an int and is reported with the
    // int's range. For mask, 4294967296 is one more than 32 bits can hold.
    const Case cases[] = {
        // Every number must fit a float, declared range or not.
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"speed": 1e39}}]})",
         " > components[0] 'Mover': field 'speed': 1e+39 is out of range (beyond single precision)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"speed": -1e300}}]})",
         " > components[0] 'Mover': field 'speed': -1e+300 is out of range (beyond single precision)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"offset": [0, 1e39]}}]})",
         " > components[0] 'Mover': field 'offset': element 1: 1e+39 is out of range (beyond single precision)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"tint": [2, 0, 0]}}]})",
         " > components[0] 'Mover': field 'tint': r 2 is out of range (must be from 0 to 1)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"tint": [1, 1, 1, -0.5]}}]})",
         " > components[0] 'Mover': field 'tint': a -0.5 is out of range (must be from 0 to 1)"},
        // Declared ranges.
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"laps": 2000000000}}]})",
         " > components[0] 'Mover': field 'laps': 2000000000 is out of range (must be from 0 to 100)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"laps": -1}}]})",
         " > components[0] 'Mover': field 'laps': -1 is out of range (must be from 0 to 100)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"path": [[0, 0], [3, 11]]}}]})",
         " > components[0] 'Mover': field 'path': element 1: y 11 is out of range (must be from -10 to 10)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"path": [[0, 0], [0, 0], [0, 0], [0, 0], [0, 0]]}}]})",
         " > components[0] 'Mover': field 'path': a list of 5 elements is too long (at most 4)"},
        // The type's own range, never wrapped around.
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"level": 256}}]})",
         " > components[0] 'Mover': field 'level': 256 is out of range (must be from 0 to 255)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"laps": 18446744073709551615}}]})",
         " > components[0] 'Mover': field 'laps': 18446744073709551615 is out of range (must be from -2147483648 to 2147483647)"},
        {R"({"name": "A", "components": [{"type": "Mover", "fields": {"mask": 4294967296}}]})",
         " > components[0] 'Mover': field 'mask': 4294967296 is out of range (must be from 0 to 4294967295)"},
        // The object's own place.
        {R"({"name": "A", "position": [1e39, -1e39]})", ": position: element 0: 1e+39 is out of range (beyond single precision)"},
        {R"({"name": "A", "position": [0, -2e6]})", ": position: y -2000000 is out of range (must be from -1000000 to 1000000)"},
        {R"({"name": "A", "rotation": 1e39})", ": rotation: 1e+39 is out of range (beyond single precision)"},
        {R"({"name": "A", "scale": 1e5})", ": scale: x 100000 is out of range (must be from -10000 to 10000)"},
        {R"({"name": "A", "layer": 4294967296})", ": unknown layer 4294967296"},
        // A later object's fault takes the earlier ones with it.
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Mover", "fields": {"laps": 101}}]}]})",
         " > children[0] 'B' > components[0] 'Mover': field 'laps': 101 is out of range (must be from 0 to 100)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        rt.Log().ClearCaptured();
        // A sound object goes first, so the faulty one is objects[1], and a count of zero proves
        // that its good neighbour is dropped with it.
        assets.AddTextAsset("scenes/Bad", std::string(R"({"objects": [{"name": "Before"}, )") + c.object + "]}");
        rt->LoadScene("Bad");
        rt.Step();
        EXPECT_EQ(rt->ObjectCount(), 0u);
        EXPECT_TRUE(rt.LogContains(std::string("scenes/Bad.json: objects[1] 'A'") + c.expected)) << rt.CapturedLog();
        EXPECT_TRUE(rt.LogContains("Scene 'Bad' failed to load")) << rt.CapturedLog();

        // A template of the same object is refused the same way, and leaves nothing behind.
        rt.Log().ClearCaptured();
        // The same object now stands alone under "object". The place in the message therefore
        // starts with object[0], while the rest of the line is the same as for the scene.
        assets.AddTextAsset("templates/Bad", std::string(R"({"object": )") + c.object + "}");
        EXPECT_EQ(assets.Instantiate("templates/Bad"), nullptr);
        rt.Step();
        EXPECT_EQ(rt->ObjectCount(), 0u);
        EXPECT_TRUE(rt.LogContains(std::string("templates/Bad.json: object[0] 'A'") + c.expected)) << rt.CapturedLog();
    }

    // The edges of a declared range are inside it.
    assets.AddTextAsset("scenes/Edges", R"({"objects": [{"name": "A", "position": [1e6, -1e6],
        "components": [{"type": "Mover", "fields": {"laps": 100, "path": [[-10, 10], [10, -10]], "tint": [0, 1, 0, 1]}}]}]})");
    // laps 100, coordinates of 10 and -10, a position of 1e6 and -1e6 and tint parts of 0 and 1
    // are all limits, so one load shows that both ends are included.
    rt->LoadScene("Edges");
    rt.Step();
    Mover& mover = Testing::ComponentOf<Mover>(Testing::Found(rt->FindGameObject("A"), "A"));
    EXPECT_EQ(mover.laps, 100);
    ASSERT_EQ(mover.path.size(), 2u);
    EXPECT_FLOAT_EQ(mover.path[1].x, 10);
}

TEST_F(AssetsFixture, OutOfRangeSettingsAssetsAreRefused) {
    struct Case {
        const char* fields;
        const char* expected;
    };
    // The first value does not fit a float at all. The second does, but lies half a unit below the
    // declared minimum, and the asset "Fine" below sits exactly on it.
    const Case cases[] = {
        {R"({"gravity": 1e39})", "settings/Bad.json: field 'gravity': 1e+39 is out of range (beyond single precision)"},
        {R"({"gravity": -1000.5})", "settings/Bad.json: field 'gravity': -1000.5 is out of range (must be from -1000 to 1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        rt.Log().ClearCaptured();
        assets.AddTextAsset("settings/Bad", std::string(R"({"type": "Tuning", "fields": )") + c.fields + "}");
        // A refused settings asset gives null, so a caller has to check the pointer before using
        // it.
        EXPECT_EQ(assets.LoadSettings("Bad"), nullptr);
        EXPECT_TRUE(rt.LogContains(c.expected)) << rt.CapturedLog();
    }
    assets.AddTextAsset("settings/Fine", R"({"type": "Tuning", "fields": {"gravity": -1000}})");
    EXPECT_FLOAT_EQ(Testing::Found(assets.LoadSettings<Tuning>("Fine"), "the fine tuning").gravity, -1000);
}

// A file may not create more than a game needs: too many components on one object, too many
// objects in one load (its templates' objects counted with it). Such a file is refused whole.
TEST_F(AssetsFixture, FilesThatWouldCreateTooMuchAreRefusedWhole) {
    // Repeats one JSON value n times in an array. It serves for lists of components as well as of
    // objects.
    auto objects = [](size_t n, const Json& each) {
        Json list = Json::array();
        for (size_t i = 0; i < n; ++i) list.push_back(each);
        return list;
    };
    // One parent and 99 children make 100 objects for an instance. Twenty instances therefore give
    // exactly the 2000 allowed, and the twenty-first goes beyond it.
    Json hundred = {{"name", "Crowd"}, {"children", objects(99, {{"name", "One"}})}};
    assets.AddTextAsset("templates/Crowd", Json{{"object", hundred}}.dump());
    // The cases come in pairs on either side of a limit: 33 and 32 components, 2001 and 2000
    // objects, 21 and 20 templates. says is left empty where the scene loads, and is not looked at
    // then.
    struct Case {
        std::string label;
        Json scene;
        bool loads;
        std::string says;
    } cases[] = {
        {"33 components", {{"objects", {{{"name", "A"}, {"components", objects(33, {{"type", "Mover"}})}}}}}, false,
         "scenes/Big.json: objects[0] 'A': a list of 33 components is too long (at most 32)"},
        {"32 components", {{"objects", {{{"name", "A"}, {"components", objects(32, {{"type", "Mover"}})}}}}}, true, ""},
        {"2001 objects", {{"objects", objects(2001, {{"name", "A"}})}}, false,
         "scenes/Big.json: objects[2000] 'A': more objects than one load may create (2000, its templates' included)"},
        {"2000 objects", {{"objects", objects(2000, {{"name", "A"}})}}, true, ""},
        {"21 templates of 100", {{"objects", objects(21, {{"template", "templates/Crowd"}})}}, false,
         "templates/Crowd.json: object[0] 'Crowd': more objects than one load may create (2000, its templates' included)"},
        {"20 templates of 100", {{"objects", objects(20, {{"template", "templates/Crowd"}})}}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        rt.Log().ClearCaptured();
        assets.AddTextAsset("scenes/Big", c.scene.dump());
        // BuildScene builds at once and reports success itself, so unlike LoadScene it needs no
        // step before the result is checked.
        EXPECT_EQ(assets.BuildScene("Big"), c.loads) << rt.CapturedLog();
        if (!c.loads) {
            EXPECT_TRUE(rt.LogContains(c.says)) << rt.CapturedLog();
            EXPECT_EQ(rt->ObjectCount(), 0u);
        }
        // Clears away what this case built, up to 2000 objects, or the next refusal could not
        // expect a count of zero. The text may be added after the request because the scene is
        // only read in the step.
        rt->LoadScene("Empty");
        assets.AddTextAsset("scenes/Empty", R"({"objects": []})");
        rt.Step();
    }
    // A file too large to be content is not even parsed.
    rt.Log().ClearCaptured();
    // 4 << 20 is 4194304, so the spaces alone reach the limit and the JSON around them takes the
    // file over it. The message is built from the real size, so the text may change without
    // breaking the check.
    std::string huge = R"({"objects": [{"name": "A"}], "padding": ")" + std::string(size_t(4) << 20, ' ') + "\"}";
    assets.AddTextAsset("scenes/Big", huge);
    EXPECT_FALSE(assets.BuildScene("Big"));
    EXPECT_TRUE(rt.LogContains("scenes/Big.json: " + std::to_string(huge.size()) +
                               " bytes are too many for a content file (at most 4194304)"))
        << rt.CapturedLog();
    EXPECT_EQ(rt->ObjectCount(), 0u);

    // Each instantiation is a load of its own.
    for (int i = 0; i < 25; ++i) EXPECT_NE(assets.Instantiate("templates/Crowd"), nullptr) << i;
}

// An asset refused after others were loaded for it takes them along: they may point at it.
TEST_F(AssetsFixture, ARefusedSettingsAssetTakesTheAssetsLoadedForItAlong) {
    // A and B refer to each other, C refers to nobody, and only A holds a bad value. This
    // separates assets that fall with A from one that is merely loaded on its behalf.
    assets.AddTextAsset("settings/Loop/A", R"({"type": "Tuning", "fields": {"others": ["Loop/B", "Loop/C"], "gravity": 1e39}})");
    assets.AddTextAsset("settings/Loop/B", R"({"type": "Tuning", "fields": {"others": ["Loop/A"]}})");
    assets.AddTextAsset("settings/Loop/C", R"({"type": "Tuning", "fields": {"gravity": 2}})");
    EXPECT_EQ(assets.LoadSettings("Loop/A"), nullptr);
    EXPECT_TRUE(rt.LogContains("settings/Loop/A.json: field 'gravity': 1e+39 is out of range")) << rt.CapturedLog();

    // B refers to the broken A: asked for itself, it loads A again and is refused with it.
    rt.Log().ClearCaptured();
    // B's own values are fine. It is refused because its list needs A, and the message names B's
    // field and element as well as the asset that failed.
    EXPECT_EQ(assets.LoadSettings("Loop/B"), nullptr);
    EXPECT_TRUE(rt.LogContains("settings/Loop/B.json: field 'others': element 0: cannot load settings asset 'Loop/A'"))
        << rt.CapturedLog();
    // C is sound and loads from its file again.
    EXPECT_FLOAT_EQ(Testing::Found(assets.LoadSettings<Tuning>("Loop/C"), "Loop/C").gravity, 2);
}

// project.json's fixed step: a step too short spends every frame's budget of steps, one too
// long (or beyond a float) leaves the physics standing still. Neither is taken.
TEST(ProjectFile, AFixedStepOutsideItsRangeLeavesTheProjectUnconfigured) {
    struct Case {
        const char* value;
        bool accepted;
        const char* says;
    };
    // 1e308 is a valid double but does not fit a float, so it is reported as beyond single
    // precision and not against the range. The two accepted values are the limits themselves.
    const Case cases[] = {
        {"1e-9", false, "'fixedDeltaTime': 1e-09 is out of range (must be from 0.001 to 0.1)"},
        {"1e308", false, "'fixedDeltaTime': 1e+308 is out of range (beyond single precision)"},
        {"0.5", false, "'fixedDeltaTime': 0.5 is out of range (must be from 0.001 to 0.1)"},
        {"0", false, "'fixedDeltaTime': 0 is out of range (must be from 0.001 to 0.1)"},
        {"-0.02", false, "'fixedDeltaTime': -0.02 is out of range (must be from 0.001 to 0.1)"},
        {"\"fast\"", false, "'fixedDeltaTime': expected a number"},
        {"0.001", true, ""},
        {"0.1", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new runtime for each value, so that neither the step nor the layers of an accepted
        // project carry over to the next case.
        Testing::TestRuntime rt;
        Runtime::Scope scope{*rt};
        Assets& assets = rt->Static<Assets>();
        // Read before Configure, so a refusal can be shown to leave the step as it was, whatever
        // the runtime's default is.
        float before = rt->Time().fixedDeltaTime;
        // The value is pasted in as raw JSON, which is how the case with inner quotes becomes a
        // string instead of a number.
        assets.AddTextAsset("project", std::string(R"({"layers": ["Default", "Water"], "fixedDeltaTime": )") + c.value + "}");
        EXPECT_EQ(assets.Configure("/nonexistent-content", MakeRegistry()), c.accepted) << rt.CapturedLog();
        if (c.accepted) {
            EXPECT_FLOAT_EQ(rt->Time().fixedDeltaTime, std::stof(c.value));
            EXPECT_EQ(assets.Project().NameToLayer("Water"), 1);
        } else {
            EXPECT_TRUE(rt.LogContains(std::string("/nonexistent-content/project.json: ") + c.says)) << rt.CapturedLog();
            EXPECT_FLOAT_EQ(rt->Time().fixedDeltaTime, before) << "the runtime keeps its step";
            // The layer list is valid and stands before the bad step in the text, so this shows
            // that the file is taken whole or not at all.
            EXPECT_FALSE(assets.Project().NameToLayer("Water")) << "nothing of the file is taken";
        }
    }
}

TEST_F(AssetsFixture, JsonSyntaxErrorsNameFileLineAndColumn) {
    struct Case {
        const char* json;
        const char* position;  // the last character the parser read
        const char* reason;
    };
    const Case cases[] = {
        {"", "scenes/Bad.json:1:1:", "unexpected end of input"},
        {R"({"objects": [)", "scenes/Bad.json:1:14:", "unexpected end of input"},
        {"{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "scenes/Bad.json:3:18:", "unexpected '}'"},
        {"{\"objects\": []\n \"extra\": 1}", "scenes/Bad.json:2:8:", "expected '}'"},
        {"{\"objects\": [{\"name\": \"\u00c4rmel\"} x]}", "scenes/Bad.json:1:32:", "invalid literal"},  // columns count characters
        {"{\"objects\": [{\"name\": \"A\n\"}]}", "scenes/Bad.json:1:25:", "control character"},
        {"{\"objects\": []}\n\n}", "scenes/Bad.json:3:1:", "expected end of input"},
        {"{\r\n\"objects\": [\r\n  nul\r\n]}", "scenes/Bad.json:3:6:", "invalid literal"},
        {"{\"objects\": [1e99999]}", "scenes/Bad.json:", "number overflow"},  // no position to give
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        rt.Log().ClearCaptured();
        assets.AddTextAsset("scenes/Bad", c.json);
        EXPECT_FALSE(assets.BuildScene("Bad"));
        // The number overflow has only the file name as its position, so this also checks that no
        // line and column are put between the name and the reason.
        EXPECT_TRUE(rt.LogContains(std::string(c.position) + " not valid JSON")) << rt.CapturedLog();
        EXPECT_TRUE(rt.LogContains(c.reason)) << rt.CapturedLog();
        EXPECT_EQ(rt->ObjectCount(), 0u);
    }

    // Templates and settings assets are read the same way.
    assets.AddTextAsset("templates/Bad", "{\"object\":\n  {\"name\" \"A\"}}");
    EXPECT_EQ(assets.Instantiate("templates/Bad"), nullptr);
    // Column 13 is the closing quote of "A", the string found where a colon was expected.
    EXPECT_TRUE(rt.LogContains("templates/Bad.json:2:13: not valid JSON"));
    assets.AddTextAsset("settings/Bad", "{\"type\": \"Tuning\",\n\n\n  \"fields\": {\"gravity\": 1.}}");
    EXPECT_EQ(assets.LoadSettings("Bad"), nullptr);
    EXPECT_TRUE(rt.LogContains("settings/Bad.json:4:27: not valid JSON"));
}

TEST_F(AssetsFixture, TemplatesInstantiateAtAPlaceAndNestInScenes) {
    assets.AddTextAsset("templates/Figure", R"({"object": {"name": "Figure", "children": [
        {"name": "Arm", "position": [1, 0], "components": [{"type": "Mover", "fields": {"target": {"ref": "Figure"}}}]}]}})");
    // The arm sits at (1, 0) within the figure. Turned by 90 degrees about z this becomes (0, 1),
    // and moved by (10, 0) it ends at (10, 1).
    GameObject* a = assets.Instantiate("templates/Figure", nullptr, Vec3{10, 0, 0}, Quat::Euler(0, 0, 90));
    ASSERT_NE(a, nullptr);
    Transform* arm = a->GetTransform().Find("Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(arm->GetPosition().x, 10, 1e-4);
    EXPECT_NEAR(arm->GetPosition().y, 1, 1e-4);
    EXPECT_EQ(Testing::ComponentOf<Mover>(arm->GetGameObject()).target.Get(), a) << "references stay inside each instance";

    // With two instances alive, a reference looked up by name across the runtime could find the
    // first figure. It must lead to b.
    GameObject* b = assets.Instantiate("templates/Figure");
    EXPECT_EQ(Testing::ComponentAt<Mover>(b->GetTransform(), "Arm").target.Get(), b);

    // The entry replaces the template's name and position, and Left/Arm then reaches into the
    // instance by the new name. The arm's own reference still says "Figure" and has to resolve
    // although the root is now called Left, or the scene would not load.
    assets.AddTextAsset("scenes/Two", R"({"objects": [{"template": "templates/Figure", "name": "Left", "position": [-3, 0]},
        {"name": "Watcher", "components": [{"type": "Mover", "fields": {"target": {"ref": "Left/Arm"}}}]}]})");
    rt->LoadScene("Two");
    rt.Step();
    GameObject* watcher = rt->FindGameObject("Watcher");
    ASSERT_NE(watcher, nullptr);
    GameObject& target = Testing::Found(Testing::ComponentOf<Mover>(*watcher).target.Get(), "the watcher's target");
    // The earlier instances had arms of the same name, so the parent is checked to be sure that
    // the watcher points into this scene's figure.
    EXPECT_EQ(Testing::Found(target.GetTransform().GetParent(), "the arm's parent").GetGameObject().Name(), "Left");

    EXPECT_EQ(assets.Instantiate("../etc/passwd"), nullptr);
    EXPECT_TRUE(rt.LogContains("is not a valid asset path"));
}

TEST_F(AssetsFixture, SelfIncludingTemplateIsRefused) {
    assets.AddTextAsset("templates/Loop", R"({"object": {"name": "Loop", "children": [{"template": "templates/Loop"}]}})");
    // Each copy would ask for another one without end. The loader stops at a depth limit and gives
    // null, and the levels begun by then must not remain in the runtime.
    EXPECT_EQ(assets.Instantiate("templates/Loop"), nullptr);
    EXPECT_TRUE(rt.LogContains("nest too deeply"));
    rt.Step();
    EXPECT_EQ(rt->ObjectCount(), 0u);
}

TEST_F(AssetsFixture, SettingsAssetsLoadOnceAndMayReferToEachOther) {
    // Tuning needs Other, which needs Tuning again while that is still being loaded. The inner
    // request has to receive the object in the making, or the two would load each other forever.
    assets.AddTextAsset("settings/Physics/Tuning", R"({"type": "Tuning", "fields": {"gravity": 3, "others": ["Physics/Other"]}})");
    assets.AddTextAsset("settings/Physics/Other", R"({"type": "Tuning", "fields": {"others": ["Physics/Tuning"]}})");
    auto* tuning = assets.LoadSettings<Tuning>("Physics/Tuning");
    ASSERT_NE(tuning, nullptr);
    EXPECT_FLOAT_EQ(tuning->gravity, 3);
    EXPECT_EQ(tuning->GetName(), "Tuning");
    ASSERT_EQ(tuning->others.size(), 1u);
    Tuning& other = Testing::Found(tuning->others[0], "the other tuning");
    ASSERT_EQ(other.others.size(), 1u);
    EXPECT_EQ(other.others[0], tuning);
    // The same pointer comes back, so users of a settings asset share one object, and a change
    // made through one pointer is seen through the others.
    EXPECT_EQ(assets.LoadSettings<Tuning>("Physics/Tuning"), tuning);

    // Another asset than Physics/Tuning, in spite of the same last name. It gives no fields, which
    // is allowed and leaves the defaults.
    assets.AddTextAsset("settings/Tuning", R"({"type": "Tuning"})");
    EXPECT_NE(assets.LoadSettings<Tuning>(), nullptr) << "by type: the registered name is the path";

    // A boolean is not taken as 1 or 0 for a number field.
    assets.AddTextAsset("settings/Broken", R"({"type": "Tuning", "fields": {"gravity": true}})");
    EXPECT_EQ(assets.LoadSettings("Broken"), nullptr);
    EXPECT_TRUE(rt.LogContains("settings/Broken.json: field 'gravity': expected a number"));
}

TEST(AssetPaths, OnlyPlainRelativePathsAreAccepted) {
    // Spaces, digits, underscores and folders are fine as long as the path stays relative.
    for (const char* ok : {"templates/Player", "settings/User Consent/Settings", "scenes/Menu_2"})
        EXPECT_TRUE(IsSafeAssetPath(ok)) << ok;
    // Each entry breaks the rule in its own way: empty, absolute, climbing at the start, climbing
    // from within a folder, a backslash, a semicolon and a leading dot.
    for (const char* bad : {"", "/etc/passwd", "../x", "templates/../../x", "a\\b", "templates/x;rm", ".hidden"})
        EXPECT_FALSE(IsSafeAssetPath(bad)) << bad;
}

namespace {

// Content on disk: the reads that a cache may save are reads of real files.
struct ContentFolder {
    // Stays empty if the folder could not be made. SetUp checks for that before writing, and the
    // destructor then removes nothing.
    std::filesystem::path path;
    ContentFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "knockoff-assets-XXXXXX").string();
        // mkdtemp creates the folder and writes its name over the six X's in place, so it needs a
        // writable string and not a literal.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ContentFolder() {
        // With an error code remove_all reports a file system failure here instead of throwing,
        // which a destructor must not let out.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    const std::filesystem::path& Path() const { return path; }
};

// The folder is declared first and so destroyed last, after the runtime that was configured to
// read from it.
struct DiskAssetsFixture : ::testing::Test {
    ContentFolder dir;
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Assets& assets = rt->Static<Assets>();

    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty()) << "no temporary folder";
        // An output stream does not create folders, so the ones that Write() uses have to exist
        // beforehand.
        std::filesystem::create_directories(dir.Path() / "templates");
        std::filesystem::create_directories(dir.Path() / "scenes");
        Write("project", R"({"layers": ["Default"], "fixedDeltaTime": 0.02})");
        ASSERT_TRUE(assets.Configure(dir.Path(), MakeRegistry()));
    }
    void Write(const std::string& assetPath, const std::string& json) {
        // The stream is a temporary that closes at the end of this statement, so the complete text
        // is on disk before the next load. Truncating makes a second write replace the first.
        std::ofstream(dir.Path() / (assetPath + ".json"), std::ios::binary | std::ios::trunc) << json;
    }
    static std::string Template(const std::string& name) { return R"({"object": {"name": ")" + name + R"("}})"; }
    static std::string Scene(const std::string& name) { return R"({"objects": [{"name": ")" + name + R"("}]})"; }
    // Counts log entries, not occurrences: an entry that holds the fragment twice still counts
    // once.
    size_t LogLinesWith(std::string_view fragment) {
        size_t n = 0;
        for (const LogEntry& entry : rt.Get().Log().Captured())
            if (entry.text.find(fragment) != std::string::npos) ++n;
        return n;
    }
    std::string NameOfNew(const std::string& templatePath) {
        GameObject* made = assets.Instantiate(templatePath);
        return made ? made->Name() : "(none)";
    }
    // Loads and steps, then looks for the known names. If several were present the last one in the
    // list would be returned, so a newer object wins over an older one.
    std::string NameBuiltBy(const std::string& scene) {
        rt->LoadScene(scene);
        rt.Step();
        GameObject* first = nullptr;
        for (const char* name : {"First", "Second", "Third"})
            if (GameObject* found = rt->FindGameObject(name)) first = found;
        return first ? first->Name() : "(none)";
    }
};

}  // namespace

TEST_F(DiskAssetsFixture, TemplatesAndScenesAreReadOnceUntilTheirTextIsReplaced) {
    Write("templates/Crate", Template("First"));
    EXPECT_EQ(NameOfNew("templates/Crate"), "First");
    Write("templates/Crate", Template("Second"));
    EXPECT_EQ(NameOfNew("templates/Crate"), "First") << "the second instance comes from the first read";
    // With the file gone, both the existence check and the next instance can only be answered from
    // what was read before.
    std::filesystem::remove(dir.Path() / "templates/Crate.json");
    EXPECT_TRUE(assets.TemplateExists("templates/Crate"));
    EXPECT_EQ(NameOfNew("templates/Crate"), "First");
    // Only the added text changes here. There is no file on disk any more, so the new name shows
    // that the kept read was replaced.
    assets.AddTextAsset("templates/Crate", Template("Third"));
    EXPECT_EQ(NameOfNew("templates/Crate"), "Third") << "replacing the text replaces what was read";

    Write("scenes/Yard", Scene("First"));
    EXPECT_EQ(NameBuiltBy("Yard"), "First");
    // The file really changes, and the scene still builds from the first read, just as the
    // template did.
    Write("scenes/Yard", Scene("Second"));
    EXPECT_EQ(NameBuiltBy("Yard"), "First");
    assets.AddTextAsset("scenes/Yard", Scene("Third"));
    EXPECT_EQ(NameBuiltBy("Yard"), "Third");
}

TEST_F(DiskAssetsFixture, MissingAndBrokenFilesFailWithTheirLineEveryTime) {
    struct Case {
        const char* text;   // null: no file
        const char* error;  // the line each attempt logs
    };
    // Four stages of failure: no file, text that does not parse, JSON without the needed key, and
    // an object with an unknown key. In the second, the brace that stands in place of a value is
    // character 21.
    const Case cases[] = {
        {nullptr, "templates/Box.json: no such asset"},
        {"{\"object\": {\"name\": }}", "templates/Box.json:1:21: not valid JSON"},
        {"{\"thing\": {}}", "templates/Box.json: a template needs an \"object\""},
        {"{\"object\": {\"name\": \"Box\", \"colour\": 1}}", "unknown key 'colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Removes the file of the case before, so the first case starts without one. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(dir.Path() / "templates/Box.json");
        if (c.text) Write("templates/Box", c.text);
        rt.Log().ClearCaptured();
        // The count has to be 1, 2 and then 3: an attempt that failed silently would fall behind,
        // and one that logged its line twice would run ahead.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            EXPECT_EQ(assets.Instantiate("templates/Box"), nullptr);
            EXPECT_EQ(LogLinesWith(c.error), size_t(attempt)) << rt.CapturedLog();
        }
    }
    // The path has failed in every case above, the last time with text that parsed. Had any of
    // those reads been kept, this valid file would not be looked at.
    Write("templates/Box", Template("Box"));
    EXPECT_EQ(NameOfNew("templates/Box"), "Box") << "a failure is not kept: the mended file loads";
}
