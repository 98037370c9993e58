#pragma once
// The ball of the ball mode. The host detects which figure touches it and tells everyone by
// "OnCollisionWithPlayerRPC"; every participant then makes that figure the holder, which
// accrues possession every frame on the game clock. While the match runs, a touch also opens
// the figure's possession record and shows the holder's colour on the ball's ring and trail (a
// pulse and a burst when it changes); the ball itself keeps its own colour, so it never
// vanishes into its holder's body. The match end clears the records and the holder.

#include <memory>
#include <vector>

#include "game/core/RemoteCalls.h"
#include "game/match/PlayerPossession.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/Notification.h"

class GameEnded;

namespace Engine {
class NetworkView;
class SpriteRenderer;
class TrailRenderer;
}  // namespace Engine

namespace Game::Scripts {

class Player;

class Ball : public Engine::Behaviour {
public:
    static constexpr const char* TOUCH_CALL = RemoteCalls::COLLISION_WITH_PLAYER;
    // The pulse at a change of holder: one swell of this length, then back.
    static constexpr float PULSE_DURATION = 0.2f;
    // Sum of squared component differences under which the ring already shows a colour: only
    // a copy of the same colour counts, so the holder touching again changes nothing.
    static constexpr float RECOLOUR_TOLERANCE = 1e-10f;

    Engine::Ref<Engine::SpriteRenderer> visual;  // the ball's picture, in its own colour; it pulses
    Engine::Ref<Engine::SpriteRenderer> ring;    // around the picture, in the holder's colour
    Engine::Ref<Engine::TrailRenderer> trail;    // in the holder's colour
    float changePossessionScale = 1.05f;   // scale factor per axis at the pulse's height
    Engine::TemplateRef changePossessionEffect;  // the burst at a change of holder

    Player* CurrentPlayer() const { return currentPlayer.Get(); }
    // What shows the holder's colour: the ring, or the picture itself on a ball without one.
    Engine::SpriteRenderer* HolderMark() const;
    // The records in the order the figures first touched the ball during the match.
    const std::vector<std::unique_ptr<PlayerPossession>>& PlayerToPossession() const { return playerToPossession; }
    // The record of this figure, or none.
    PlayerPossession* RecordOf(const Player* player) const;

    Engine::Notification<PlayerPossession&> OnPlayerReachedMilestone;

    // The host's touch, sent to everyone (the host included).
    void OnCollisionWithPlayerRPC(int viewID);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    void ApplyTouch(Player* player);
    void Recolour(Engine::Color c);
    void Pulse();
    void PlaceEffect(Engine::Color c);
    void OnMilestoneReached(PlayerPossession& record);
    void OnGameEnded(const GameEnded& e);
    void WriteTouchLine(const Player& player) const;
    void ClearRecords();

    Engine::Ref<Engine::NetworkView> networkView;
    Engine::Ref<Player> currentPlayer;
    std::vector<std::unique_ptr<PlayerPossession>> playerToPossession;
};

}  // namespace Game::Scripts
