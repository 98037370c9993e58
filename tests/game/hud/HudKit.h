#pragma once
// What the HUD tests share: the component types the HUD canvas template and its scenes name,
// and lookups into an instance of that template.

#include <memory>
#include <string>

#include "game/hud/HudTypes.h"
#include "game/hud/UIFinishScreen.h"
#include "game/hud/UIManager.h"
#include "game/lobby/LobbyTypes.h"
#include "game/match/BallGameManager.h"
#include "game/player/PlayerTypes.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/device/Device.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/render/RenderTypes.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/UiRegistry.h"
#include "tests/support/Harness.h"
#include "tests/support/Require.h"

namespace HudKit {

inline void AddHudTypes(Engine::ComponentRegistry& registry) {
    Engine::RegisterUiTypes(registry);
    Engine::RegisterRenderTypes(registry);
    Engine::RegisterNetTypes(registry);
    Engine::RegisterAudioTypes(registry);
    Game::RegisterHudTypes(registry);
    Game::RegisterLobbyTypes(registry);
    RegisterPlayerTypes(registry);
    registry.Register<Game::Scripts::Managers::BallGameManager>("BallGameManager");
}

// A quiet, capturing log and a 1280x720 screen on `rt`; the registry returned holds the HUD's
// types, for the test to add its own before configuring the assets.
inline std::shared_ptr<Engine::ComponentRegistry> PrepareHudRuntime(Testing::TestRuntime& rt) {
    rt.Log().SetConsole(false);
    rt.Log().SetCapture(true);
    rt->Static<Engine::Device>().SetScreen(1280, 720, 96);
    auto registry = std::make_shared<Engine::ComponentRegistry>();
    AddHudTypes(*registry);
    return registry;
}

// The HUD canvas instance of the runtime's scene.
struct Hud {
    Engine::Runtime& rt;

    Engine::GameObject& Part(const std::string& path) const {
        Engine::GameObject& canvas = Testing::Require(rt.FindGameObject("HUD Canvas"), "the HUD canvas");
        Engine::Transform* part = canvas.GetTransform().Find(path);
        return Testing::Require(part, "HUD part " + path).GetGameObject();
    }
    bool Shown(const std::string& path) const { return Part(path).IsActiveInHierarchy(); }
    // "win", "lose", "win+background", "win+background+content" ... : what the screens show.
    std::string Screens() const {
        std::string out;
        for (const char* screen : {"Win Screen", "Lose Screen"}) {
            if (!Shown(screen)) continue;
            if (!out.empty()) out += " ";
            out += std::string(screen) == "Win Screen" ? "win" : "lose";
            if (Shown(std::string(screen) + "/Background")) out += "+background";
            if (Shown(std::string(screen) + "/Content")) out += "+content";
        }
        return out.empty() ? "none" : out;
    }
    Engine::Button& BackButton() const {
        return Testing::Require(Part("Back Button").GetComponent<Engine::Button>(), "the back button");
    }
};

}  // namespace HudKit
