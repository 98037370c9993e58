#include "apps/knockoff/HeadlessBot.h"

#include <limits>
#include <vector>

#include "game/match/Ball.h"
#include "game/match/PvpManager.h"
#include "game/player/IPlayerSetuper.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "platform/input/Input.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomClient.h"
#include "platform/render/Camera.h"

using namespace Engine;
using Game::Scripts::Ball;
using Game::Scripts::Player;

namespace Game {

namespace {

constexpr float PULL_SECONDS = 1.6f;     // longest drag toward the hazard
constexpr float BACK_SECONDS = 0.8f;     // drag away from it, so the next approach is a new contact
constexpr float REST_SECONDS = 0.25f;
constexpr float BACK_DISTANCE = 3.0f;    // world units beyond the figure, away from the hazard

// The local figure while it can be played: alive and under control (a match hands control
// over when its countdown ends).
Player* LocalFigure(Runtime& rt) {
    for (Player* p : rt.FindObjectsOfType<Player>()) {
        PlayerController* controller = p->Controller();
        if (p->IsMine() && !p->IsDead() && controller && controller->IsEnabled()) return p;
    }
    return nullptr;
}

Transform* NearestHazard(Runtime& rt, Vec2 from) {
    Transform* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (LimbDetacher* hazard : rt.FindObjectsOfType<LimbDetacher>()) {
        float d = (hazard->GetTransform().GetPosition().XY() - from).SqrLength();
        if (d < bestDistance) {
            bestDistance = d;
            best = &hazard->GetTransform();
        }
    }
    return best;
}

// Grabs the figure by its torso, pulls it onto the nearest hazard until a limb comes off (the
// grab ends then) or the pull times out, drags it back out, and starts again.
class HazardBot final : public PointerDriver {
public:
    void Drive(Runtime& rt, Input& input) override {
        Camera* camera = Camera::Main(rt);
        Player* player = LocalFigure(rt);
        Transform* torso = player ? player->CameraTarget() : nullptr;
        if (!camera || !torso) {
            if (input.PointerHeld()) input.InjectRelease();
            Enter(Phase::Rest, rt.Time().time);
            return;
        }
        Vec2 figure = torso->GetPosition().XY();
        Transform* hazard = NearestHazard(rt, figure);
        if (!hazard) return;
        Vec2 target = hazard->GetPosition().XY();
        float now = rt.Time().time;
        float inPhase = now - m_phaseStart;
        PlayerController* controller = player->Controller();
        bool grabbing = controller && controller->IsGrabbing();

        switch (m_phase) {
        case Phase::Rest:
            if (inPhase >= REST_SECONDS) {
                input.InjectPress(ToScreen(*camera, figure));
                Enter(Phase::Pull, now);
            }
            break;
        case Phase::Pull:
            input.InjectPosition(ToScreen(*camera, target));
            if (inPhase >= PULL_SECONDS || (inPhase > 0.1f && !grabbing)) {
                input.InjectRelease();
                m_away = (figure - target).Normalized();
                if (m_away.SqrLength() == 0) m_away = {1, 0};
                Enter(Phase::PressBack, now);
            }
            break;
        case Phase::PressBack:
            input.InjectPress(ToScreen(*camera, figure));
            Enter(Phase::Back, now);
            break;
        case Phase::Back:
            input.InjectPosition(ToScreen(*camera, figure + m_away * BACK_DISTANCE));
            if (inPhase >= BACK_SECONDS) {
                input.InjectRelease();
                Enter(Phase::Rest, now);
            }
            break;
        }
    }

private:
    enum class Phase { Rest, Pull, PressBack, Back };

    static Vec2 ToScreen(const Camera& camera, Vec2 world) { return camera.WorldToScreenPoint({world.x, world.y, 0}).XY(); }
    void Enter(Phase phase, float now) {
        m_phase = phase;
        m_phaseStart = now;
    }

    Phase m_phase = Phase::Rest;
    float m_phaseStart = 0;
    Vec2 m_away{1, 0};
};

// Plays the ball: grabs the figure by its torso and drags it through the ball until the figure
// holds it (or the chase times out, then it drags the figure back out so that the next approach
// is a new touch). While its figure holds the ball it lets go and waits, so that it does not push
// the ball into another figure; when another figure takes the ball it goes after it again.
class BallBot final : public PointerDriver {
public:
    static constexpr float CHASE_SECONDS = 2.0f;  // longest drag toward the ball
    static constexpr float BACK_SECONDS = 0.5f;   // drag away after a chase that missed
    static constexpr float REST_SECONDS = 0.2f;
    static constexpr float THROUGH = 1.0f;        // world units beyond the ball's middle the pointer aims at
    static constexpr float BACK_DISTANCE = 2.5f;  // world units beyond the figure, away from the ball

    void Drive(Runtime& rt, Input& input) override {
        Camera* camera = Camera::Main(rt);
        Player* player = LocalFigure(rt);
        Transform* torso = player ? player->CameraTarget() : nullptr;
        Ball* ball = rt.FindObjectOfType<Ball>();
        float now = rt.Time().time;
        if (!camera || !torso || !ball) {
            Stop(input, now);
            return;
        }
        Vec2 figure = torso->GetPosition().XY();
        Vec2 target = ball->GetTransform().GetPosition().XY();
        Vec2 toBall = (target - figure).Normalized();
        if (toBall.SqrLength() == 0) toBall = {1, 0};
        float inPhase = now - m_phaseStart;
        PlayerController* controller = player->Controller();
        bool grabbing = controller && controller->IsGrabbing();
        // Holding counts only with a record: a touch before the match starts accrues nothing.
        bool holding = ball->CurrentPlayer() == player && ball->RecordOf(player);

        switch (m_phase) {
        case Phase::Rest:
            if (!holding && inPhase >= REST_SECONDS) {
                Press(input, *camera, figure);
                Enter(Phase::Chase, now);
            }
            break;
        case Phase::Chase:
            if (holding) {
                Stop(input, now);
                break;
            }
            input.InjectPosition(ToScreen(*camera, target + toBall * THROUGH));
            if (inPhase >= CHASE_SECONDS || (inPhase > 0.1f && !grabbing)) {
                Release(input);
                m_away = -toBall;
                Enter(Phase::PressBack, now);
            }
            break;
        case Phase::PressBack:
            Press(input, *camera, figure);
            Enter(Phase::Back, now);
            break;
        case Phase::Back:
            input.InjectPosition(ToScreen(*camera, figure + m_away * BACK_DISTANCE));
            if (inPhase >= BACK_SECONDS) Stop(input, now);
            break;
        }
    }

private:
    enum class Phase { Rest, Chase, PressBack, Back };

    static Vec2 ToScreen(const Camera& camera, Vec2 world) { return camera.WorldToScreenPoint({world.x, world.y, 0}).XY(); }
    void Press(Input& input, const Camera& camera, Vec2 world) {
        input.InjectPress(ToScreen(camera, world));
        m_pressed = true;
    }
    void Release(Input& input) {
        if (m_pressed) input.InjectRelease();
        m_pressed = false;
    }
    void Stop(Input& input, float now) {
        Release(input);
        Enter(Phase::Rest, now);
    }
    void Enter(Phase phase, float now) {
        m_phase = phase;
        m_phaseStart = now;
    }

    Phase m_phase = Phase::Rest;
    float m_phaseStart = 0;
    bool m_pressed = false;
    Vec2 m_away{-1, 0};
};

class IdleBot final : public PointerDriver {
public:
    void Drive(Runtime&, Input&) override {}
};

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

bool IsKnownBot(const std::string& name) { return name == "hazard" || name == "ball" || name == "idle"; }

std::unique_ptr<PointerDriver> MakeBot(const std::string& name) {
    if (name == "hazard") return std::make_unique<HazardBot>();
    if (name == "ball") return std::make_unique<BallBot>();
    if (name == "idle") return std::make_unique<IdleBot>();
    return nullptr;
}

void PrepareOfflineScene(Runtime& runtime) { runtime.Static<OfflineSession>(); }

bool StartBot(Runtime& runtime, const std::string& bot) {
    if (!bot.empty() && !IsKnownBot(bot)) {
        runtime.Log().Error("unknown bot '" + bot + "' (known: hazard, ball, idle)");
        return false;
    }
    if (!bot.empty()) runtime.Static<Input>().SetDriver(MakeBot(bot));
    return true;
}

}  // namespace Game
