#pragma once
// Ball mode rules: the host creates the ball over the network on its first frame; the match
// ends when some figure's possession of the ball reaches the maximum, and the figure with the
// most possession wins (equal possession: the one that touched the ball first). Sits next to
// the scene's PvpManager, which spawns the figures and starts their control.

#include "game/match/GameManager.h"
#include "platform/assets/FieldVisitor.h"

namespace Engine {
class CameraTargetGroup;
}

namespace Game::Scripts {
class Ball;
}

namespace Game::Scripts::Managers {

class BallGameManager : public GameManager<BallGameManager> {
public:
    // The ball joins the camera group with this weight and radius.
    static constexpr float BALL_CAMERA_WEIGHT = 1;
    static constexpr float BALL_CAMERA_RADIUS = 0.5f;

    float MaximumPossession() const { return maximumPossession; }
    float PossessionStep() const { return possessionStep; }
    Ball* GetBall() const { return ball.Get(); }

    // Called by every copy of the ball on its first frame.
    void RegisterBall(Ball* newBall);

    // The figure with the most possession (equal: the first to touch); none without records.
    // Public beside the end rule because the ranking is also what the HUD shows.
    Player* GetWinner() override;

    void Start() override;
    void VisitFields(Engine::FieldVisitor& v);

protected:
    bool EndCondition() override;

private:
    void CreateBall();

    float maximumPossession = 20;  // seconds of holding that win
    float possessionStep = 2;      // seconds per milestone
    Engine::TransformRef ballSpawn;
    Engine::Ref<Engine::CameraTargetGroup> _targetGroup;
    Engine::TemplateRef _ballTemplate;
    Engine::Ref<Ball> ball;
};

}  // namespace Game::Scripts::Managers
