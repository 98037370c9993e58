#pragma once
// Plays whatever mode the scene is: once the scene shows the local figure, it picks the mode's
// driver from what the scene holds (fighting figures → fighting; PracticeManager → practice;
// BallGameManager → ball; RoyalManager → royale; a figure without rules → practice), and
// picks again in every new scene (the menu, then a match, then the menu ...).

#include <memory>
#include <string>

#include "game/bots/BotSkill.h"
#include "platform/input/PointerDriver.h"

namespace Game::Bots {

class AutoDriver final : public Engine::PointerDriver {
public:
    explicit AutoDriver(const BotSkill& skill = {}) : m_skill(skill) {}

    void Drive(Engine::Runtime& runtime, Engine::Input& input) override;

    // The name of the driver playing this scene; empty until it is chosen.
    const std::string& Playing() const { return m_playing; }

    // The driver name for the runtime's scene as it is now; empty while it shows no local figure.
    static std::string ChooseFor(Engine::Runtime& runtime);

private:
    BotSkill m_skill;
    int m_scene = 0;
    std::string m_playing;
    std::unique_ptr<Engine::PointerDriver> m_driver;
};

}  // namespace Game::Bots
