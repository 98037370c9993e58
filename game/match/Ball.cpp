#include "game/match/Ball.h"

#include <fmt/format.h>

#include "game/core/GameEvents.h"
#include "game/feedback/SoundEffects.h"
#include "game/match/BallGameManager.h"
#include "game/match/PlayerPossession.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collision2D.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "platform/runtime/EventLog.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TransformTweens.h"

using namespace Engine;
using Game::Scripts::Managers::BallGameManager;
using QEventManager::EventManager;

namespace Game::Scripts {

namespace {
int ViewIdOf(const Player& player) {
    NetworkView* view = player.View();
    return view ? view->ViewID() : 0;
}

bool SameColour(Color a, Color b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < Ball::RECOLOUR_TOLERANCE;
}
}  // namespace

void Ball::VisitFields(FieldVisitor& v) {
    v.Field("visual", visual);
    v.Field("ring", ring);
    v.Field("trail", trail);
    v.Field("changePossessionScale", changePossessionScale, {.min = 0, .max = 100});
    v.Field("changePossessionEffect", changePossessionEffect);
}

void Ball::Awake() {
    networkView.Reset(NetworkView::Get(*this));
    // The handler is registered under the same constant that OnCollisionEnter2D sends, so the two
    // names cannot drift apart.
    if (NetworkView* view = networkView.Get()) view->RegisterRpc(TOUCH_CALL, this, &Ball::OnCollisionWithPlayerRPC);
    else Engine::Debug::LogError("Ball: no network view on the ball; touches cannot reach the others", this);
}

void Ball::Start() {
    // Without the ball mode's manager (practice) the ball is only there to play with.
    if (BallGameManager* manager = BallGameManager::Instance()) manager->RegisterBall(this);
    EventManager::Instance().Raise(BallSpawned(this));
}

// Paired with OnDisable, so GameEnded reaches the ball only while it is enabled.
void Ball::OnEnable() { EventManager::Instance().AddListener(EventManager::Delegate<&Ball::OnGameEnded>(this)); }

void Ball::OnDisable() { EventManager::Instance().RemoveListener(EventManager::Delegate<&Ball::OnGameEnded>(this)); }

void Ball::OnDestroy() { ClearRecords(); }

SpriteRenderer* Ball::HolderMark() const { return ring ? ring.Get() : visual.Get(); }

PlayerPossession* Ball::RecordOf(const Player* player) const {
    // Without this check, a null argument would match a record whose GetPlayer() gives null.
    if (!player) return nullptr;
    for (const auto& record : playerToPossession)
        if (record->GetPlayer() == player) return record.get();
    return nullptr;
}

void Ball::Update() {
    // Time counts only for a holder with a record. A figure that took the ball before the start
    // has none, and accrues nothing until it touches the ball again during the match.
    if (PlayerPossession* record = RecordOf(currentPlayer.Get())) record->AddPossession(GetRuntime().Time().deltaTime);
}

// Only the host decides touches; any body part of a figure counts, and every begun contact
// is sent again, also a repeated one by the holder.
void Ball::OnCollisionEnter2D(const Collision2D& collision) {
    if (!GetRuntime().Static<RoomClient>().IsMasterClient()) return;
    GameObject* other = collision.GetGameObject();
    Player* player = other ? other->GetComponentInParent<Player>() : nullptr;
    if (!player) return;
    currentPlayer.Reset(player);
    ApplyTouch(player);
    WriteTouchLine(*player);
    // The figure travels as its view id, since a pointer means nothing to other participants. The
    // host receives the call as well and applies the touch again; by then the record is open and
    // the colour set, so neither a second record nor a second pulse follows.
    if (NetworkView* view = networkView.Get()) view->RPC(TOUCH_CALL, ViewIdOf(*player));
}

void Ball::OnCollisionWithPlayerRPC(int viewID) {
    NetworkView* view = GetRuntime().Static<RoomClient>().FindView(viewID);
    // The Player must sit on the view's own object; unlike in the collision handler, parents are
    // not searched.
    Player* player = view ? view->GetGameObject().GetComponent<Player>() : nullptr;
    if (!player) {
        Engine::Debug::LogWarning(fmt::format("{}: view {} is no player here; the holder stays", TOUCH_CALL, viewID), this);
        return;
    }
    currentPlayer.Reset(player);
    ApplyTouch(player);
    WriteTouchLine(*player);
}

// Before the start and after the end a touch only moves the holder, who then accrues nothing.
void Ball::ApplyTouch(Player* player) {
    BallGameManager* manager = BallGameManager::Instance();
    if (!manager || !manager->IsRunning() || !player) return;
    // One record per figure, kept across touches: the order A, B, A leaves two records, A then B,
    // and A goes on from its earlier time.
    if (!RecordOf(player)) {
        playerToPossession.push_back(std::make_unique<PlayerPossession>(player));
        playerToPossession.back()->OnMilestoneReached.Add<&Ball::OnMilestoneReached>(this);
    }
    Recolour(PlayerColor(*player));
}

void Ball::Recolour(Color c) {
    SpriteRenderer* mark = HolderMark();
    if (!mark) return;
    if (SameColour(mark->color, c)) return;  // the holder touched again
    mark->color = c;
    if (TrailRenderer* t = trail.Get()) t->colorGradient.SetKeys({{c, 0}}, {{1, 0}, {1, 0}});
    Pulse();
    PlaceEffect(c);
}

// A pulse still running is finished first, so each one swells from the resting scale.
void Ball::Pulse() {
    if (!visual) return;
    Transform& picture = visual.Get()->GetTransform();
    CompleteTweens(picture);
    Scale(picture, picture.GetLocalScale() * changePossessionScale, PULSE_DURATION)
        .SetEase(Ease::InOutQuad)
        .SetLoops(2, LoopType::Yoyo);
}

void Ball::PlaceEffect(Color c) {
    // The burst is optional: with no template set, the ball still recolours and pulses.
    if (!changePossessionEffect.IsSet()) return;
    GameObject* effect = GetRuntime().Static<Assets>().Instantiate(changePossessionEffect, nullptr, GetTransform().GetPosition());
    if (!effect) return;  // the loader logged why
    if (auto* particles = effect->GetComponent<ParticleSystem>()) particles->main.startColor = c;
}

void Ball::OnMilestoneReached(PlayerPossession& record) {
    // Subscribers attach once to the ball instead of to each record, which may not exist yet when
    // they subscribe.
    OnPlayerReachedMilestone.Invoke(record);
    if (EventLog* log = GetRuntime().FindStatic<EventLog>()) {
        Player* player = record.GetPlayer();
        log->Emit("milestone", {{"player", player ? player->GetGameObject().Name() : std::string()},
                                {"milestone", record.ReachedMilestone()},
                                {"possession", record.Possession()}});
    }
}

void Ball::OnGameEnded(const GameEnded&) {
    // PlayerToPossession() is empty from here on, so whoever needs the final possession times must
    // read them before this listener runs.
    ClearRecords();
    currentPlayer.Reset(nullptr);
}

void Ball::ClearRecords() {
    // The ball owns the records, and clearing the list destroys them; pointers obtained from
    // RecordOf are invalid afterwards.
    for (const auto& record : playerToPossession) record->OnMilestoneReached.Remove<&Ball::OnMilestoneReached>(this);
    playerToPossession.clear();
}

void Ball::WriteTouchLine(const Player& player) const {
    Game::Feedback::PlayCue(GetRuntime(), Game::Feedback::Cue::BallTouch);
    if (EventLog* log = GetRuntime().FindStatic<EventLog>())
        log->Emit("ball_touched", {{"player", player.GetGameObject().Name()}, {"view", ViewIdOf(player)}});
}

}  // namespace Game::Scripts
