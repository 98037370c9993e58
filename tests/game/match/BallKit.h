#pragma once
// Ball-mode match scenes for the ball tests: MatchKit's scene with a BallGameManager beside the
// PvpManager (ball spawn, camera group, the shipped ball template), and figures that carry a
// PlayerVisual so each participant's figure has its palette colour.

#include <string>

#include "game/hud/HudTypes.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/PlayerPossession.h"
#include "game/player/PlayerVisual.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/game/match/MatchKit.h"

namespace BallKit {

using namespace MatchKit;
using Game::Scripts::Ball;
using Game::Scripts::PlayerPossession;
using Game::Scripts::Managers::BallGameManager;

inline constexpr Vec2 BALL_SPAWN = {0, 6};

inline std::shared_ptr<ComponentRegistry> Registry() {
    auto registry = MatchKit::Registry();
    Game::RegisterHudTypes(*registry);  // the holder-change effect stops itself
    return registry;
}

inline std::string ColouredFigure() {
    Json figure = Json::parse(FigureTemplate());
    figure["object"]["components"].push_back({{"type", "PlayerVisual"}});
    return figure.dump();
}

inline std::string BallScene(float maximumPossession) {
    Json scene = Json::parse(MatchScene(SceneOptions().Rules({"BallGameManager"})));
    for (Json& object : scene["objects"])
        if (object["name"] == "BallGameManager")
            object["components"][1]["fields"] = {{"maximumPossession", maximumPossession},
                                                 {"ballSpawn", {{"ref", "BallSpawn"}}},
                                                 {"_targetGroup", {{"ref", "Camera Group"}}},
                                                 {"_ballTemplate", "templates/Ball"}};
    scene["objects"].push_back({{"name", "BallSpawn"}, {"position", {BALL_SPAWN.x, BALL_SPAWN.y}}});
    return scene.dump();
}

// Over MatchKit's files: the coloured figure and the ball scene.
inline void AddBallFiles(Assets& assets, float maximumPossession) {
    assets.AddTextAsset("templates/Figure", ColouredFigure());
    assets.AddTextAsset("scenes/Match", BallScene(maximumPossession));
}

inline Ball* BallOf(Runtime& rt) {
    Runtime::Scope scope(rt);
    BallGameManager* manager = BallGameManager::Instance();
    return manager ? manager->GetBall() : nullptr;
}

inline Rigidbody2D& BodyOf(Ball& ball) { return *ball.GetGameObject().GetComponent<Rigidbody2D>(); }

// Puts the ball onto the figure's torso, so their contact begins at the next physics step.
inline void PlaceOnto(Ball& ball, Player& figure) {
    Rigidbody2D& body = BodyOf(ball);
    body.SetVelocity({0, 0});
    body.SetPosition(figure.CameraTarget()->GetPosition().XY());
}

// Takes the ball far from every figure, ending its contacts.
inline void TakeAway(Ball& ball) {
    Rigidbody2D& body = BodyOf(ball);
    body.SetVelocity({0, 0});
    body.SetPosition({0, 40});
}

}  // namespace BallKit
