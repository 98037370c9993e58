/*
 * Runs the ball mode's rules on top of GameManager<T>. The host creates the ball, the ball hands
 * itself in through RegisterBall, and from then on EndCondition and GetWinner read the possession
 * records it keeps. Until a ball is registered the match cannot end, because both treat a missing
 * ball as no result.
 */
#include "game/match/BallGameManager.h"

#include "game/match/Ball.h"
#include "game/match/PlayerPossession.h"
#include "game/player/Player.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts::Managers {

void BallGameManager::VisitFields(FieldVisitor& v) {
    v.Field("maximumPossession", maximumPossession, {.min = 0, .max = 3600});
    // PlayerPossession divides by this step and its milestones stand still at zero or below, so
    // the declared range starts above zero.
    v.Field("possessionStep", possessionStep, {.min = 0.5, .max = 3600});
    v.Field("ballSpawn", ballSpawn);
    v.Field("_targetGroup", _targetGroup);
    v.Field("_ballTemplate", _ballTemplate);
}

void BallGameManager::Start() {
    if (GameManagerSupport::IsHost(*this)) CreateBall();
}

void BallGameManager::CreateBall() {
    if (!_ballTemplate.IsSet()) {
        Engine::Debug::LogError("BallGameManager: the ball template is not set; the match has no ball", this);
        return;
    }
    Transform* spawn = ballSpawn.Get();
    if (!spawn) {
        Engine::Debug::LogError("BallGameManager: the ball spawn is not set; the match has no ball", this);
        return;
    }
    // The room client logs why when it cannot create the ball.
    GetRuntime().Static<RoomClient>().Instantiate(_ballTemplate.Name(), spawn->GetPosition(), Quat::Identity(), 0);
}

void BallGameManager::RegisterBall(Ball* newBall) {
    // Set before the camera group is looked up, so the rules work without one. A null ball clears
    // the reference, and EndCondition() then stays false.
    ball.Reset(newBall);
    if (!newBall) return;
    if (CameraTargetGroup* group = _targetGroup.Get())
        group->AddMember(&newBall->GetTransform(), BALL_CAMERA_WEIGHT, BALL_CAMERA_RADIUS);
    else
        Engine::Debug::LogWarning("BallGameManager: no camera target group set; the camera does not follow the ball", this);
}

bool BallGameManager::EndCondition() {
    Ball* b = ball.Get();
    if (!b) return false;
    // Reaching the limit exactly is enough: with a maximum of 20, a record at 19.9 goes on and one
    // at 20 ends the match.
    for (const auto& record : b->PlayerToPossession())
        if (record->Possession() >= maximumPossession) return true;
    return false;
}

// The most possession wins; among equals the earliest record, i.e. the first toucher. A figure
// whose object is gone cannot win.
Player* BallGameManager::GetWinner() {
    Ball* b = ball.Get();
    if (!b) return nullptr;
    const PlayerPossession* best = nullptr;
    for (const auto& record : b->PlayerToPossession()) {
        if (!record->GetPlayer()) continue;
        // The strict comparison keeps the earlier record on a tie: of 12, 20 and 20 seconds the
        // second record wins, not the third.
        if (!best || record->Possession() > best->Possession()) best = record.get();
    }
    return best ? best->GetPlayer() : nullptr;
}

}  // namespace Game::Scripts::Managers
