#include "game/bots/HazardDriver.h"

#include <limits>

#include "game/bots/BotDriver.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Player;

namespace Game::Bots {

namespace {

constexpr float PULL_SECONDS = 1.6f;     // longest drag toward the hazard
constexpr float BACK_SECONDS = 0.8f;     // drag away from it, so the next approach is a new contact
constexpr float REST_SECONDS = 0.25f;
constexpr float BACK_DISTANCE = 3.0f;    // world units beyond the figure, away from the hazard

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

Vec2 ToScreen(const Camera& camera, Vec2 world) { return camera.WorldToScreenPoint({world.x, world.y, 0}).XY(); }

}  // namespace

// Grabs the figure by its torso, pulls it onto the nearest hazard until a limb comes off (the
// grab ends then) or the pull times out, drags it back out, and starts again.
void HazardDriver::Drive(Runtime& rt, Input& input) {
    Camera* camera = Camera::Main(rt);
    Player* player = PlayableFigure(rt);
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

}  // namespace Game::Bots
