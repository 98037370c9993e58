#include "apps/knockoff/HeadlessBot.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "apps/knockoff/BotRuntime.h"
#include "game/bots/BotDrivers.h"
#include "game/lobby/BotSettings.h"
#include "game/match/PvpManager.h"
#include "game/player/IPlayerSetuper.h"
#include "game/player/Player.h"
#include "platform/input/Input.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomClient.h"

using namespace Engine;
using Game::Scripts::Player;

namespace Game {

namespace {

// Once the offline room of a --scene run is joined (NetSetup makes it), a scene with a
// "SpawnPoint" gets the local figure there, created over the (offline) network as a match
// creates it, so its views have ids; scenes without one bring their own spawning, and in a
// match scene the PvpManager spawns it.
class OfflineSession final : public RoomCallbacks {
public:
    explicit OfflineSession(Runtime& runtime) : m_runtime(runtime) { runtime.Static<RoomClient>().AddCallbackTarget(*this); }
    ~OfflineSession() override {
        if (RoomClient* client = m_runtime.FindStatic<RoomClient>()) client->RemoveCallbackTarget(*this);
    }

    void OnJoinedRoom() override {
        GameObject* point = m_runtime.FindGameObject("SpawnPoint");
        if (!point || PvpManager::Instance()) return;
        GameObject* figure = m_runtime.Static<RoomClient>().Instantiate("Player", point->GetTransform().GetPosition(),
                                                                   Quat::Identity());
        Player* player = figure ? figure->GetComponent<Player>() : nullptr;
        if (!player) {
            m_runtime.Log().Error("offline scene: the figure could not be created");
            return;
        }
        // What the match manager does for a figure: its setup steps, then the start.
        using Game::Scripts::AdditionalPlayerSetup::IPlayerSetuper;
        for (IPlayerSetuper* step : figure->GetComponents<IPlayerSetuper>()) step->Setup();
        player->SetControlling(true);
    }

private:
    Runtime& m_runtime;
};

}  // namespace

void PrepareOfflineScene(Runtime& runtime) { runtime.Static<OfflineSession>(); }

bool StartBot(Runtime& runtime, const std::string& bot, const std::string& skill) {
    if (bot.empty()) return true;
    if (!Bots::IsKnownDriver(bot)) {
        runtime.Log().Error(fmt::format("unknown bot '{}' (known: {})", bot, fmt::join(Bots::DriverNames(), ", ")));
        return false;
    }
    runtime.Static<Input>().SetDriver(Bots::MakeDriver(bot, SkillOf(runtime, skill.empty() ? BotSettings::DEFAULT_SKILL : skill)));
    return true;
}

}  // namespace Game
