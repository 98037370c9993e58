/*
 * Instantiates UI trees from JSON templates held in memory and checks what comes out: pixel
 * positions, clicks, field values, load errors and fields written back. SetUp registers the
 * component types and the template texts; a test then calls Instantiate and finds objects by path
 * below the returned root. A click goes from Tap through the Button's onClick list to its target,
 * where MenuProbe records the calls aimed at the menu's root. The screen is 1280x720 and the
 * menu's reference resolution 640x360, so its canvas scale is 2 and 10 template units are 20
 * pixels.
 */
#include "platform/assets/Assets.h"
#include "platform/ui/UiRegistry.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

// A menu-like receiver of calls bound in the file.
struct MenuProbe : Behaviour, UiCallTarget {
    // Calls in the order received, with a non-empty argument in parentheses: Close with ACCEPT is
    // stored as "Close(ACCEPT)", GoPvpMode without one as "GoPvpMode".
    std::vector<std::string> calls;
    bool InvokeUiCall(const std::string& method, const std::string& argument) override {
        // False says the call was not handled here. It leaves no record, so a wrong method name
        // shows up as a missing entry in calls.
        if (method != "GoPvpMode" && method != "Close") return false;
        calls.push_back(argument.empty() ? method : method + "(" + argument + ")");
        return true;
    }
};

// Refs are paths that start with the root's own name, while the tests look objects up relative to
// the root. Some refs point forward, from Pvp to its later sibling Waiting and from the Slider to
// its child Fill, so they can be resolved only once those objects exist. Waiting starts inactive
// and stretches over the whole canvas; Bar's value of 12 lies above its maximum of 10 on purpose,
// to show the clamping.
const char* MENU_TEMPLATE = R"({"object": {
  "name": "Canvas",
  "components": [
    {"type": "RectTransform"},
    {"type": "Canvas", "fields": {"sortingOrder": 3}},
    {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [640, 360]}},
    {"type": "MenuProbe"}
  ],
  "children": [
    {"name": "Pvp", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
                                           "sizeDelta": [100, 50], "anchoredPosition": [-10, 10]}},
      {"type": "Image", "fields": {"color": "#336699"}},
      {"type": "Button", "fields": {"onClick": [{"target": {"ref": "Canvas"}, "method": "GoPvpMode"},
                                                {"target": {"ref": "Canvas/Waiting"}, "method": "SetActive", "argument": "true"}]}}
    ]},
    {"name": "Accept", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                           "sizeDelta": [100, 50], "anchoredPosition": [10, 10]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"interactable": true,
                                    "onClick": [{"target": {"ref": "Canvas"}, "method": "Close", "argument": "ACCEPT"}]}}
    ]},
    {"name": "Waiting", "active": false, "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Panel"},
      {"type": "CanvasGroup", "fields": {"alpha": 0.5, "blocksRaycasts": false}},
      {"type": "VerticalLayoutGroup", "fields": {"padding": [4, 4, 4, 4], "childAlignment": "UpperCenter"}}
    ], "children": [
      {"name": "Count", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [120, 30]}},
        {"type": "Text", "fields": {"text": "1 / 2", "fontSize": 20, "fontStyle": "Bold", "alignment": "MiddleCenter"}}
      ]},
      {"name": "Bar", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [200, 10]}},
        {"type": "Slider", "fields": {"fillRect": {"ref": "Canvas/Waiting/Bar/Fill"}, "maxValue": 10, "value": 12,
                                      "wholeNumbers": true, "direction": "LeftToRight"}}
      ], "children": [
        {"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"type": "Filled"}}]}
      ]}
    ]}
  ]
}})";

// Gives no anchors, so its position counts from the parent's centre unless Instantiate is handed a
// point.
const char* MARKER_TEMPLATE = R"({"object": {"name": "Marker", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [20, 20], "anchoredPosition": [100, 100]}},
  {"type": "Image", "fields": {"shape": "Arrow"}}
]}})";

struct UiAssetsTest : UiFixture {
    // The base fixture, and with it rt, is constructed before this member, so the runtime exists
    // when the reference is taken.
    Assets& assets = rt->Static<Assets>();

    void SetUp() override {
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterUiTypes(*registry);
        // Without this name the menu template could not create its MenuProbe; it must be
        // registered before the template is instantiated.
        registry->Register<MenuProbe>("MenuProbe");
        assets.AddTextAsset("project", R"({"layers": ["Default", "UI"]})");
        // The content folder does not exist, so the tests depend on the texts added in memory and
        // not on files. The project text goes in before Configure, the templates after it.
        ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
        assets.AddTextAsset("templates/Menu", MENU_TEMPLATE);
        assets.AddTextAsset("templates/Marker", MARKER_TEMPLATE);
    }
};

}  // namespace

TEST_F(UiAssetsTest, ATemplateBuildsAWorkingMenu) {
    GameObject* root = assets.Instantiate("templates/Menu");
    ASSERT_NE(root, nullptr);
    Canvas& canvas = Testing::ComponentOf<Canvas>(*root);
    EXPECT_EQ(canvas.GetSortingOrder(), 3);
    // 1280 / 640 and 720 / 360 are both 2, so the scale is the same whichever axis the scaler
    // matches.
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 2);

    // Pvp sits 10 units in from the lower-right corner: pixels (1060, 20) to (1260, 120).
    RectTransform& pvp = Testing::ComponentAt<RectTransform>(root->GetTransform(), "Pvp");
    // In canvas units the right edge is 640 - 10 = 630 and the left 630 - 100 = 530; the bottom is
    // 10 and the top 60. Times 2 this gives the corners below.
    ExpectCorners(pvp, {1060, 20}, {1260, 120});
    EXPECT_EQ(Testing::ComponentOf<Image>(pvp.GetGameObject()).GetColor(), Color(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f));

    // Clicking runs the file's calls: the receiver's operation, then the panel shown.
    GameObject& waiting = Testing::ObjectAt(root->GetTransform(), "Waiting");
    EXPECT_FALSE(waiting.IsActiveSelf());
    // Inside Pvp's rectangle and well away from Accept, which covers pixels (20, 20) to (220,
    // 120).
    Tap({1200, 60});
    MenuProbe& probe = Testing::ComponentOf<MenuProbe>(*root);
    EXPECT_EQ(probe.calls, std::vector<std::string>{"GoPvpMode"});
    // Waiting has no MenuProbe, so SetActive is carried out without one; the argument is the text
    // "true", not a JSON boolean.
    EXPECT_TRUE(waiting.IsActiveSelf());

    // The shown panel does not block (blocksRaycasts off), so the button below still takes taps;
    // the bound argument reaches the receiver.
    Tap({40, 40});
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"GoPvpMode", "Close(ACCEPT)"}));

    // Layout, text and slider fields came through.
    Text& count = Testing::ComponentAt<Text>(root->GetTransform(), "Waiting/Count");
    EXPECT_EQ(count.GetText(), "1 / 2");
    EXPECT_EQ(count.GetFontStyle(), FontStyle::Bold);
    // Top padding is 4 units, or 8 pixels, and the text is 30 units high, so its centre lies
    // another 30 pixels down: 720 - 8 - 30 = 682. UpperCenter puts it at half the width, 640.
    ExpectNear(count.GetTransform().GetPosition(), {640, 720 - 8 - 30}, "count centre");
    Slider& bar = Testing::ComponentAt<Slider>(root->GetTransform(), "Waiting/Bar");
    // 12 from the file is held to the maximum of 10, which also makes the fill below complete: 10
    // / 10 = 1.
    EXPECT_FLOAT_EQ(bar.GetValue(), 10);
    EXPECT_FLOAT_EQ(Testing::ComponentAt<Image>(root->GetTransform(), "Waiting/Bar/Fill").GetFillAmount(), 1);
}

TEST_F(UiAssetsTest, AnInstanceCreatedAtAPointStaysThere) {
    GameObject* root = assets.Instantiate("templates/Menu");
    ASSERT_NE(root, nullptr);
    // The point is a world position in pixels. It wins over the anchoredPosition in the file and
    // is not multiplied by the canvas scale.
    GameObject* placed = assets.Instantiate("templates/Marker", &root->GetTransform(), Vec3{300, 200, 0});
    GameObject* anchored = assets.Instantiate("templates/Marker", &root->GetTransform());
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(anchored, nullptr);
    ExpectNear(placed->GetTransform().GetPosition(), {300, 200}, "placed pivot");
    // The file's anchoredPosition (100, 100) from the centre, in canvas units of scale 2.
    ExpectNear(anchored->GetTransform().GetPosition(), {840, 560}, "anchored pivot");
}

TEST_F(UiAssetsTest, BadUiFieldsFailTheLoadWithTheirPlace) {
    struct Case {
        const char* name;
        const char* json;
        // A fragment that must appear in the log, so the rest of the message may change freely.
        const char* message;
    };
    // Each template spoils one field and is otherwise loadable, so a null result can be put down
    // to that field. "Middle", for example, is just the first half of a valid name such as
    // MiddleCenter.
    const Case cases[] = {
        {"unknown alignment",
         R"({"object": {"name": "X", "components": [{"type": "Text", "fields": {"alignment": "Middle"}}]}})",
         "expected one of UpperLeft"},
        {"call without a method",
         R"({"object": {"name": "X", "components": [{"type": "Button", "fields": {"onClick": [{"target": {"ref": "X"}}]}}]}})",
         "\"method\": \"Name\""},
        {"call with a stray key",
         R"({"object": {"name": "X", "components": [{"type": "Button", "fields": {"onClick": [{"target": {"ref": "X"}, "method": "A", "args": 1}]}}]}})",
         "unknown key 'args'"},
        {"padding of three",
         R"({"object": {"name": "X", "components": [{"type": "HorizontalLayoutGroup", "fields": {"padding": [1, 2, 3]}}]}})",
         "[left, right, top, bottom]"},
        {"enumeration out of range",
         R"({"object": {"name": "X", "components": [{"type": "Image", "fields": {"shape": 7}}]}})", "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps a message from an earlier case from satisfying this one.
        rt.Log().ClearCaptured();
        // The same name is used for every case, so the new text has to replace the one before it.
        assets.AddTextAsset("templates/Bad", c.json);
        EXPECT_EQ(assets.Instantiate("templates/Bad"), nullptr);
        EXPECT_TRUE(rt.LogContains(c.message)) << rt.Log().Captured().back().text;
    }
}

TEST_F(UiAssetsTest, ACallWithoutAReceiverIsLogged) {
    assets.AddTextAsset("templates/Lonely", R"({"object": {"name": "Canvas", "components": [
      {"type": "Canvas"},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [{"target": {"ref": "Canvas"}, "method": "Nowhere"}]}}]}})");
    GameObject* root = assets.Instantiate("templates/Lonely");
    ASSERT_NE(root, nullptr);
    // The click itself counts as done even though its call finds nobody; the miss is reported
    // through the log alone.
    EXPECT_TRUE(Testing::ComponentOf<Button>(*root).Click());
    EXPECT_TRUE(rt.LogContains("UI call 'Nowhere' has no receiver on 'Canvas'"));
}

TEST_F(UiAssetsTest, FieldsWriteBackAsTheyRead) {
    GameObject* root = assets.Instantiate("templates/Menu");
    ASSERT_NE(root, nullptr);
    Button& pvp = Testing::ComponentAt<Button>(root->GetTransform(), "Pvp");
    // The smallest context the writer can work with: lookups find nothing and deferred refs are
    // dropped. PathOf returns the bare object name, not the path from the root.
    struct PathContext : AssetContext {
        void DeferObjectRef(const std::string&, std::function<bool(GameObject&)>, const std::type_info&) override {}
        SettingsAsset* LoadSettingsAsset(const std::string&) override { return nullptr; }
        std::optional<int> LayerByName(const std::string&) const override { return std::nullopt; }
        bool TemplateExists(const std::string&) const override { return false; }
        std::string PathOf(const GameObject& object) const override { return object.Name(); }
    } context;
    Json out = Json::object();
    FieldVisitor writer(out, context, true);
    pvp.VisitFields(writer);
    // Entry 1 is the second call of Pvp. Its target reads "Waiting" where the template has
    // "Canvas/Waiting", because PathOf above leaves out the parents.
    EXPECT_EQ(out["onClick"][1], (Json{{"target", {{"ref", "Waiting"}}}, {"method", "SetActive"}, {"argument", "true"}}));
    // The template does not set interactable for Pvp, so this is the component's own default being
    // written.
    EXPECT_EQ(out["interactable"], true);
}
