#pragma once
// The names of the game's scenes, and scene loading: for the whole room through the room
// service, or in the background with a completion callback.

#include <functional>
#include <string>

#include "game/core/SceneSingleton.h"
#include "game/lobby/SceneAttribute.h"

class ScenesManager : public Patterns::SceneSingleton<ScenesManager> {
public:
    std::string MainMenu;
    std::string Loading;
    std::string PvpScene;
    std::string BattleRoyalScene;
    std::string PracticeScene;
    std::string FightingScene;

    // Called by the host in a room with automatic scene sync, it takes the whole room there;
    // otherwise this participant alone. Either way the scene replaces the current one.
    void LoadSceneForRoom(const std::string& sceneName);
    // Replaces the current scene and calls onFinished (if given) once it is loaded.
    void LoadScene(const std::string& sceneName, std::function<void()> onFinished);

    void VisitFields(Engine::FieldVisitor& v) {
        SceneAttribute::Field(v, "MainMenu", MainMenu);
        SceneAttribute::Field(v, "Loading", Loading);
        SceneAttribute::Field(v, "PvpScene", PvpScene);
        SceneAttribute::Field(v, "BattleRoyalScene", BattleRoyalScene);
        SceneAttribute::Field(v, "PracticeScene", PracticeScene);
        SceneAttribute::Field(v, "FightingScene", FightingScene);
    }
};
