#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "game/core/MyUtils.h"
#include "game/player/PlayerIdentity.h"
#include "game/player/PlayerVisual.h"
#include "game/player/VisualSettings.h"
#include "platform/runtime/Random.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;
using Game::Scripts::PlayerVisual;

namespace {

// The first five colours repeat the values in TEST_PALETTE in the same order, so the two have to
// be changed together.
const Color RED{0.9f, 0.2f, 0.2f, 1};
const Color GREEN{0.2f, 0.8f, 0.3f, 1};
const Color BLUE{0.2f, 0.4f, 0.9f, 1};
const Color TAN{0.9f, 0.7f, 0.5f, 1};
const Color BROWN{0.5f, 0.3f, 0.2f, 1};
// Matches no palette entry or skin tone, so a sprite that still has it was not painted.
const Color AUTHORED{0.1f, 0.2f, 0.3f, 0.4f};

// Three palette colours and two skin tones, in place of the project's asset.
constexpr const char* TEST_PALETTE = R"({"type": "VisualSettings", "fields": {
    "colors": [[0.9, 0.2, 0.2, 1], [0.2, 0.8, 0.3, 1], [0.2, 0.4, 0.9, 1]],
    "skinTones": [[0.9, 0.7, 0.5, 1], [0.5, 0.3, 0.2, 1]], "colorNames": ["Red", "Green"]}})";

// The seventeen painted parts by the visual's field names, and what paints each.
enum class Group { Head, Torso, Behind, Front };
// The names serve as keys, as object names in Figure and, capitalised, as object names in the
// Player template, so the spelling must fit all three.
const std::vector<std::pair<std::string, Group>> PARTS = {
    {"head", Group::Head},           {"nose", Group::Head},           {"neck", Group::Head},
    {"upperTorso", Group::Torso},    {"lowerTorso", Group::Torso},    {"upperArmLeft", Group::Behind},
    {"lowerArmLeft", Group::Behind}, {"handLeft", Group::Behind},     {"upperArmRight", Group::Front},
    {"lowerArmRight", Group::Front}, {"handRight", Group::Front},     {"upperLegLeft", Group::Behind},
    {"lowerLegLeft", Group::Behind}, {"footLeft", Group::Behind},     {"upperLegRight", Group::Front},
    {"lowerLegRight", Group::Front}, {"footRight", Group::Front},
};

std::string Describe(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

void ExpectColor(Color actual, Color expected, const std::string& what) {
    // The small tolerance allows for rounding in products such as 0.9 times 0.8.
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what << ": " << Describe(actual);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what << ": " << Describe(actual);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what << ": " << Describe(actual);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what << ": " << Describe(actual);
}

// A figure of seventeen sprites (authored in AUTHORED) whose view belongs to `actor` (0: no
// owner), with the visual wired to them.
struct PaintedFigure {
    PlayerVisual* visual = nullptr;
    std::map<std::string, SpriteRenderer*> sprites;
};

class PlayerVisualTest : public OfflineScene {
protected:
    // Added in the constructor, so the palette is there before a test builds its first figure.
    PlayerVisualTest() { rt->Static<Assets>().AddTextAsset("settings/VisualSettings", TEST_PALETTE); }

    PaintedFigure Figure(int actor, bool paintHead = true, bool skin = false) {
        PaintedFigure f;
        // Stays open until the function returns, by which time the view has its owner and all the
        // sprite fields are filled. The tests read the colours right after that without a step, so
        // the painting must be done by then.
        Runtime::CreationBatch batch(*rt);
        GameObject& root = rt->CreateGameObject("Figure " + std::to_string(actor));
        auto& view = root.AddComponent<NetworkView>();
        // The running count keeps the ids of a test's figures apart: the first one, for actor 2,
        // gets 2 * VIEW_ID_BLOCK + 1. For actor 0 the view is left unassigned.
        if (actor > 0) view.Assign(actor * int(VIEW_ID_BLOCK) + ++m_views, actor, {});
        for (auto& [name, group] : PARTS) {
            auto& sprite = rt->CreateGameObject(name, &root.GetTransform()).AddComponent<SpriteRenderer>();
            sprite.color = AUTHORED;
            f.sprites[name] = &sprite;
        }
        f.visual = &root.AddComponent<PlayerVisual>();
        PlayerVisual& v = *f.visual;
        v.paintHead = paintHead;
        v.paintHeadWithSkinColor = skin;
        const std::vector<std::pair<Ref<SpriteRenderer>*, const char*>> fields = {
            {&v.head, "head"}, {&v.nose, "nose"}, {&v.neck, "neck"}, {&v.upperTorso, "upperTorso"},
            {&v.lowerTorso, "lowerTorso"}, {&v.upperArmLeft, "upperArmLeft"}, {&v.lowerArmLeft, "lowerArmLeft"},
            {&v.handLeft, "handLeft"}, {&v.upperArmRight, "upperArmRight"}, {&v.lowerArmRight, "lowerArmRight"},
            {&v.handRight, "handRight"}, {&v.upperLegLeft, "upperLegLeft"}, {&v.lowerLegLeft, "lowerLegLeft"},
            {&v.footLeft, "footLeft"}, {&v.upperLegRight, "upperLegRight"}, {&v.lowerLegRight, "lowerLegRight"},
            {&v.footRight, "footRight"}};
        // Using at() makes a name that is not in PARTS throw instead of wiring a null sprite.
        for (auto [field, name] : fields)
            field->Reset(f.sprites.at(name));
        return f;
    }

private:
    int m_views = 0;
};

// The colour the runtime's randomness gives for an out-of-palette figure after Seed(seed).
Color RandomFallback(uint64_t seed) {
    // Repeats the draw on a separate generator with the same seed. It agrees with the figure's
    // colour only if that is the first draw from the runtime's generator after seeding, with these
    // same ranges.
    Random random(seed);
    return random.ColorHSV(0, 1, 0, 1, 0, 1);
}

}  // namespace

TEST_F(PlayerVisualTest, EachOwnerGetsThePaletteColourOfItsActorNumberOrARandomOpaqueOne) {
    struct Case {
        int actor;
        bool fromPalette;
        Color expected;  // when from the palette
    };
    const Case cases[] = {
        {1, true, RED}, {2, true, GREEN}, {3, true, BLUE},
        {4, false, {}},  // beyond the palette
        {0, false, {}},  // no owner: index -1 is outside the palette too
    };
    for (const Case& c : cases) {
        const uint64_t seed = 100 + uint64_t(c.actor);
        // Seeded directly before the figure is built, because a draw in between would shift the
        // result. Each actor has its own seed, for example 104 for actor 4.
        rt->Rand().Seed(seed);
        PaintedFigure f = Figure(c.actor);
        Color expected = c.fromPalette ? c.expected : RandomFallback(seed);
        std::string what = "actor " + std::to_string(c.actor);
        ExpectColor(f.visual->Color(), expected, what);
        ExpectColor(f.sprites.at("upperTorso")->color, expected, what + " torso");
        EXPECT_FLOAT_EQ(f.visual->Color().a, 1) << what;
    }
}

TEST_F(PlayerVisualTest, LimbsBehindAreDarkerAndLimbsInFrontBrighterWithoutClampingAndOpaque) {
    struct Case {
        Color base;
        Color behind, front;  // torso and head keep the base as it is
    };
    // Behind is the base times 0.8 and front is the base times 1.2. In the second case red goes
    // from 0.9 to 0.72 and to 1.08, which stays above 1. The shaded limbs get alpha 1, while torso
    // and head keep the base's 0.3.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.6f, 0.6f, 0.6f, 1}},
        {{0.9f, 0.5f, 0.25f, 0.3f}, {0.72f, 0.4f, 0.2f, 1}, {1.08f, 0.6f, 0.3f, 1}},
    };
    PaintedFigure f = Figure(1);
    for (const Case& c : cases) {
        // The same figure is painted again for each case, so the shades must be worked out from
        // the new base and not from the colours already on the sprites.
        f.visual->SetColor(c.base);
        ExpectColor(f.visual->Color(), c.base, "Color");
        for (auto& [name, group] : PARTS) {
            Color expected = group == Group::Behind ? c.behind : group == Group::Front ? c.front : c.base;
            ExpectColor(f.sprites.at(name)->color, expected, name + " from " + Describe(c.base));
        }
    }
}

TEST_F(PlayerVisualTest, HeadNoseAndNeckFollowPaintHeadAndTheSkinToneChoice) {
    {
        PaintedFigure f = Figure(2, /*paintHead=*/false);
        for (const char* name : {"head", "nose", "neck"}) ExpectColor(f.sprites.at(name)->color, AUTHORED, name);
        ExpectColor(f.sprites.at("upperTorso")->color, GREEN, "torso");
    }
    {
        PaintedFigure f = Figure(2, /*paintHead=*/true, /*skin=*/true);
        Color head = f.sprites.at("head")->color;
        // The tone is random, so either is accepted. Nose and neck must then equal the head, which
        // means one choice serves all three.
        EXPECT_TRUE(head == TAN || head == BROWN) << "a skin tone of the list: " << Describe(head);
        for (const char* name : {"nose", "neck"}) ExpectColor(f.sprites.at(name)->color, head, name);
        ExpectColor(f.sprites.at("upperTorso")->color, GREEN, "torso");
        ExpectColor(f.visual->Color(), GREEN, "Color stays the player colour");
    }
}

TEST_F(PlayerVisualTest, EverySkinToneIsChosenAndAnEmptyListGivesWhiteWithAWarning) {
    VisualSettings settings;
    settings.skinTones = {TAN, BROWN};
    int tan = 0, brown = 0;
    // If both tones are equally likely, the chance that 200 draws miss one of them is negligible.
    // The sum of 200 shows that nothing else was returned.
    for (int i = 0; i < 200; ++i) {
        Color c = settings.GetRandomSkinTone();
        // Exact comparison works because the tones are taken from the list as they are, not
        // calculated.
        tan += c == TAN;
        brown += c == BROWN;
    }
    EXPECT_EQ(tan + brown, 200);
    EXPECT_GT(tan, 0);
    EXPECT_GT(brown, 0);

    settings.skinTones.clear();
    EXPECT_EQ(settings.GetRandomSkinTone(), Color::White());
    EXPECT_TRUE(rt.LogContains("VisualSettings: no skin tones"));
}

TEST_F(PlayerVisualTest, ThePlayerTemplatePaintsAllSeventeenPartsInTheOwnersColour) {
    RoomClient& client = rt->Static<RoomClient>();
    Steps(1);  // at the (offline) matchmaking server
    client.CreateRoom("", RoomOptions{1, true, true});
    // The client has to be in a room before it instantiates the template, or the figure would not
    // have actor 1 as its owner.
    Steps(1);
    ASSERT_TRUE(client.InRoom());
    GameObject* root = client.Instantiate("Player", {0, 0, 0}, Quat::Identity());
    ASSERT_NE(root, nullptr);
    auto* visual = root->GetComponent<PlayerVisual>();
    ASSERT_NE(visual, nullptr);
    ExpectColor(visual->Color(), RED, "offline, the figure is actor 1's");

    // Field name -> object name: the same words, capitalised.
    for (auto& [field, group] : PARTS) {
        std::string object = std::string(1, char(std::toupper(field[0]))) + field.substr(1);
        // "upperTorso" becomes "Ragdoll/UpperTorso". The nose is the exception, since it hangs
        // below the head and not directly below the ragdoll.
        Transform* part = root->GetTransform().Find(object == "Nose" ? "Ragdoll/Head/Nose" : "Ragdoll/" + object);
        ASSERT_NE(part, nullptr) << object;
        auto* sprite = part->GetGameObject().GetComponent<SpriteRenderer>();
        ASSERT_NE(sprite, nullptr) << object;
        // The factors are read from the template's own visual, so tuning them there does not break
        // this test.
        Color expected = group == Group::Behind  ? ColorExtensions::Multiply(RED, visual->behindDarkness)
                         : group == Group::Front ? ColorExtensions::Multiply(RED, visual->frontBrightness)
                                                 : RED;
        ExpectColor(sprite->color, expected, object);
    }
}

TEST_F(PlayerVisualTest, AColourHasTheNameBesideItInThePaletteAndAPlayerNumberPastTheNames) {
    const std::pair<int, const char*> cases[] = {
        {1, "Red"}, {2, "Green"},
        {3, "Player 3"},  // a palette colour without a name
        {7, "Player 7"},  // past the palette
        {0, "Player 0"},  // no owner
    };
    for (auto [actor, name] : cases) {
        EXPECT_EQ(ColorNameOfActor(actor), name) << "actor " << actor;
        // Offline there is no room and no nickname: a player is called by its colour.
        EXPECT_EQ(PlayerNameOfActor(*rt, actor), name) << "actor " << actor;
    }
}
