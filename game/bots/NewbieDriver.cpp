#include "game/bots/NewbieDriver.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "game/bots/BotDriver.h"
#include "game/player/Player.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Bots {

namespace {

constexpr float MIN_HOLD = 0.3f;     // seconds a stroke lasts
constexpr float MAX_HOLD = 1.2f;
constexpr float MIN_PAUSE = 0.2f;    // seconds between strokes
constexpr float MAX_PAUSE = 0.9f;
constexpr float MIN_SPEED = 2.0f;    // finger speeds, world units a second
constexpr float MAX_SPEED = 6.0f;
constexpr float CARELESS = 1.0f;     // how far the aim may be off its target, world units
constexpr float THROUGH = 0.5f;      // how far past the target the finger aims
constexpr float FIST_CHANCE = 0.5f;  // a stroke takes hold of the fist nearest the target, if any

Vec2 ToScreen(const Camera& camera, Vec2 world) { return camera.WorldToScreenPoint({world.x, world.y, 0}).XY(); }

}  // namespace

std::optional<Vec2> NewbieDriver::PickAim(const SeenScene& seen) {
    std::vector<Vec2> targets;
    for (const SeenFigure& figure : seen.others)
        if (figure.alive) targets.push_back(figure.middle);
    if (seen.ball) targets.push_back(seen.ball->position);
    if (targets.empty()) return std::nullopt;
    Vec2 target = targets[size_t(m_random.Range(0, int(targets.size())))];
    m_target = target;
    Vec2 past = (target - seen.own->middle).Normalized() * THROUGH;
    return target + past + m_random.InsideUnitCircle() * CARELESS;
}

void NewbieDriver::Drive(Runtime& runtime, Input& input) {
    if (!m_seeded) {
        uint64_t high = uint64_t(runtime.Rand().Range(0, std::numeric_limits<int>::max()));
        uint64_t low = uint64_t(runtime.Rand().Range(0, std::numeric_limits<int>::max()));
        m_random.Seed((high << 31) ^ low);
        m_seeded = true;
    }
    float now = runtime.Time().time;
    Game::Scripts::Player* figure = PlayableFigure(runtime);
    const Camera* camera = Camera::Main(runtime);
    m_sight.Look(runtime, figure);
    const SeenScene* seen = m_sight.Latest();
    if (!figure || !camera || !seen || !seen->own) {
        if (input.PointerHeld()) input.InjectRelease();
        m_holding = false;
        return;
    }
    if (m_holding) {
        if (now >= m_until) {
            input.InjectRelease();
            m_holding = false;
            m_until = now + m_random.Range(MIN_PAUSE, MAX_PAUSE);
            return;
        }
        Vec2 way = m_aim - m_finger;
        float step = m_speed * runtime.Time().deltaTime;
        m_finger += way.Length() <= step ? way : way.Normalized() * step;
        input.InjectPosition(ToScreen(*camera, m_finger));
        return;
    }
    if (now < m_until) return;
    std::optional<Vec2> aim = PickAim(*seen);
    if (!aim) return;
    m_aim = *aim;
    m_finger = seen->own->middle;
    if (!seen->own->fists.empty() && m_random.Range(0.0f, 1.0f) < FIST_CHANCE) {
        for (Vec2 fist : seen->own->fists)
            if (Vec2::Distance(fist, m_target) < Vec2::Distance(m_finger, m_target)) m_finger = fist;
    }
    m_speed = m_random.Range(MIN_SPEED, MAX_SPEED);
    m_until = now + m_random.Range(MIN_HOLD, MAX_HOLD);
    m_holding = true;
    input.InjectPress(ToScreen(*camera, m_finger));
}

}  // namespace Game::Bots
