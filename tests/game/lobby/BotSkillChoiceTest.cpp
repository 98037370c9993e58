// The waiting panel's bot skill choice beside "Play with bots": shown with it, beside it; each
// press moves the level on, and the bots asked after play the level it names.

#include "LobbyLockstep.h"

#include <array>

#include "game/lobby/BotSkillChoice.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRegistry.h"

namespace LobbyTest {
namespace {

constexpr const char* BOTS_BUTTON = "WaitingPanel/Play With Bots Button";
constexpr const char* SKILL_BUTTON = "WaitingPanel/Play With Bots Button/Bot Skill";

class BotSkillChoiceTest : public LobbyLockstep {
protected:
    BotSkillChoiceTest() { UseTheRealMenu(); }

    std::string Label(Participant& p) {
        Engine::GameObject* element = Element(p, std::string(SKILL_BUTTON) + "/Label");
        return element ? element->GetComponent<Engine::Text>()->GetText() : "";
    }
    // The element's box on the screen: left, bottom, right, top.
    std::array<float, 4> Box(Participant& p, const std::string& path) {
        Engine::GameObject* element = Element(p, path);
        if (!element) return {};
        Engine::Runtime::Scope scope(p.Rt());
        Engine::Canvas::ForceUpdateCanvases(p.Rt());
        auto corners = element->GetComponent<Engine::RectTransform>()->GetWorldCorners();
        return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
    }
};

TEST_F(BotSkillChoiceTest, ItShowsBesidePlayWithBotsAndEachPressMovesTheLevelOn) {
    Participant& host = Boot("host");
    ProvideBots(host);
    Press(host, "PvP Button");
    Frames(6);
    ASSERT_TRUE(Element(host, SKILL_BUTTON)->IsActiveInHierarchy());
    EXPECT_EQ(Label(host), "Bots\nnormal");
    auto bots = Box(host, BOTS_BUTTON), skill = Box(host, SKILL_BUTTON), panel = Box(host, "WaitingPanel");
    EXPECT_GE(skill[0], bots[2]) << "right of Play with bots, not over it";
    EXPECT_LE(skill[2], panel[2]) << "inside the waiting panel";
    struct Step {
        const char* skill;
        const char* label;
    } steps[] = {{"hard", "Bots\nhard"}, {"easy", "Bots\neasy"}, {"normal", "Bots\nnormal"}, {"hard", "Bots\nhard"}};
    for (const Step& step : steps) {
        Press(host, SKILL_BUTTON);
        EXPECT_EQ(Bots(host).Skill(), step.skill);
        EXPECT_EQ(Label(host), step.label);
    }
    Press(host, BOTS_BUTTON);
    EXPECT_EQ(botSkills, std::vector<std::string>{"hard"}) << "the bot is made at the level the button names";
    Frames(2);
    EXPECT_FALSE(Element(host, SKILL_BUTTON)->IsActiveInHierarchy()) << "gone with Play with bots once the seat is taken";
}

TEST_F(BotSkillChoiceTest, AnUnknownLevelIsRefusedAndTheBotsStayAsTheyWere) {
    Participant& host = Boot("host");
    Engine::Runtime::Scope scope(host.Rt());
    EXPECT_TRUE(Bots(host).SetSkill("easy"));
    EXPECT_FALSE(Bots(host).SetSkill("expert"));
    EXPECT_EQ(Bots(host).Skill(), "easy");
    EXPECT_TRUE(host.Rt().Log().Contains("no bot skill 'expert' (known: easy, normal, hard); the bots stay easy"));
}

}  // namespace
}  // namespace LobbyTest
