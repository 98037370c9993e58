#include "game/bots/BotDriver.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "game/bots/BotMoves.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Player;

namespace Game::Bots {

namespace {

// A stroke whose grab is gone this long after the press lost its hold (a limb came off).
constexpr float GRAB_SETTLE_SECONDS = 0.1f;
// The pause before looking again when a decision found nothing to do.
constexpr float IDLE_LOOK_SECONDS = 0.1f;
// Getting out of a hazard's way: when (the room left as seen), where to, how fast, how long
// at most, and the room that ends it.
constexpr float EVADE_WITHIN = 0.3f;
constexpr float BOLD_EVADE_WITHIN = 0.1f;  // fully bold: limbs already in the hazard's reach
constexpr float ESCAPE_TO = 0.8f;       // beyond KEEP_CLEAR
constexpr float ESCAPE_SPEED = 5.0f;
constexpr float ESCAPE_SECONDS = 1.2f;
constexpr float ESCAPE_DONE = 0.3f;     // beyond KEEP_CLEAR
// Wandering: to a random spot within this share of the arena's half axes, at most this long.
constexpr float WANDER_SPREAD = 0.7f;
constexpr float WANDER_SECONDS = 2.5f;
constexpr float WANDER_SPEED = 3.5f;
constexpr float WANDER_TOLERANCE = 1.0f;

Vec2 ToScreen(const Camera& camera, Vec2 world) { return camera.WorldToScreenPoint({world.x, world.y, 0}).XY(); }

int ViewOf(const Player* player) {
    const NetworkView* view = player ? player->View() : nullptr;
    return view ? view->ViewID() : 0;
}

}  // namespace

Player* PlayableFigure(Runtime& runtime) {
    for (Player* p : runtime.FindObjectsOfType<Player>()) {
        PlayerController* controller = p->Controller();
        if (p->IsMine() && !p->IsDead() && controller && controller->IsEnabled()) return p;
    }
    return nullptr;
}

void BotDriver::Drive(Runtime& runtime, Input& input) {
    if (!m_seeded) {
        // Two draws of the runtime's randomness make the driver's seed: the same --seed, the
        // same reactions, without the driver's later draws shifting the game's own.
        uint64_t high = uint64_t(runtime.Rand().Range(0, std::numeric_limits<int>::max()));
        uint64_t low = uint64_t(runtime.Rand().Range(0, std::numeric_limits<int>::max()));
        m_random.Seed((high << 31) ^ low);
        m_seeded = true;
        NewReaction();
    }
    m_now = runtime.Time().time;
    m_frameDelta = runtime.Time().deltaTime;
    Player* figure = PlayableFigure(runtime);
    if (runtime.ActiveScene().handle != m_scene || ViewOf(figure) != m_figure) {
        Forget(input);
        m_scene = runtime.ActiveScene().handle;
        m_figure = ViewOf(figure);
    }
    m_sight.Look(runtime, figure);
    const Camera* camera = Camera::Main(runtime);
    if (!figure || !camera) {
        // Nothing to play (a menu, the countdown, death): let go and wait for a figure.
        if (input.PointerHeld() || m_stroke) Release(input);
        m_stroke.reset();
        Wait(m_reaction);
        return;
    }
    const SeenScene* seen = m_sight.At(m_now - m_reaction);
    if (!seen || !seen->own) return;
    const PlayerController* controller = figure->Controller();
    if (m_stroke) {
        int kind = m_stroke->kind;
        PlayStroke(*seen, input, *camera, controller && controller->IsGrabbing());
        if (m_stroke && m_stroke->kind != kind) Tell(runtime, "then");
    } else if (m_now >= m_waitUntil) {
        StartStroke(*seen, input, *camera);
        if (m_stroke) Tell(runtime, "takes hold to");
    }
}

void BotDriver::PlayStroke(const SeenScene& seen, Input& input, const Camera& camera, bool grabbing) {
    if (m_stroke->kind != ESCAPE) {
        if (std::optional<Stroke> evasion = Evasion(seen, seen.own->middle)) {
            // Keep hold of whatever part is held: the finger snaps back onto the figure, so the
            // spring stops pulling it on, and slides out of the way from there.
            m_stroke = evasion;
            m_strokeStart = m_now;
            m_finger = seen.own->middle;
        }
    }
    float held = m_now - m_strokeStart;
    std::optional<Vec2> aim;
    bool holdLost = !grabbing && held > GRAB_SETTLE_SECONDS;
    if (held < m_stroke->seconds && !holdLost)
        aim = m_stroke->kind < 0 ? SteerOwn(seen, *m_stroke) : Steer(seen, *m_stroke, held);
    if (aim) {
        SlideFinger(seen, m_stroke->kind < 0 ? *aim : *aim + m_aimOff);
        input.InjectPosition(ToScreen(camera, m_finger));
        return;
    }
    Release(input);
    m_stroke.reset();
    NewReaction();
    // A level without rest or aim draws nothing for them: a seed plays as it did before levels.
    Wait(m_reaction + (m_skill.Rest > 0 ? m_random.Range(0.0f, m_skill.Rest) : 0.0f));
}

void BotDriver::SlideFinger(const SeenScene& seen, Vec2 aim) {
    Vec2 way = Moves::NextWaypoint(seen, m_finger, aim, m_stroke->keep * m_skill.Care) - m_finger;
    float step = m_stroke->speed * m_skill.FingerSpeed * m_frameDelta;
    m_finger += way.Length() <= step ? way : way.Normalized() * step;
}

void BotDriver::StartStroke(const SeenScene& seen, Input& input, const Camera& camera) {
    NewReaction();
    std::optional<Stroke> next = Evasion(seen, seen.own->middle);
    if (!next) next = Decide(seen);
    if (!next) {
        Wait(IDLE_LOOK_SECONDS);
        return;
    }
    m_stroke = *next;
    m_aimOff = m_skill.Aim > 0 ? m_random.InsideUnitCircle() * m_skill.Aim : Vec2{};
    m_strokeStart = m_now;
    m_finger = next->grab;
    input.InjectPress(ToScreen(camera, next->grab));
}

// One debug line per step of play, so a run's log shows what the driver is doing.
void BotDriver::Tell(Runtime& runtime, const char* what) const {
    int kind = m_stroke->kind;
    const char* name = kind == ESCAPE ? "escape" : kind == WANDER ? "wander" : KindName(kind);
    runtime.Log().Debug(fmt::format("bot: {} {} ({:.1f}, {:.1f}), reacting {:.2f} s late", what, name, m_stroke->goal.x,
                                    m_stroke->goal.y, m_reaction));
}

std::optional<BotDriver::Stroke> BotDriver::Evasion(const SeenScene& seen, Vec2 grab) const {
    Vec2 me = seen.own->middle;
    float within = (EVADE_WITHIN + (BOLD_EVADE_WITHIN - EVADE_WITHIN) * Boldness(seen)) * m_skill.Care;
    if (Moves::HazardGap(seen, me) >= within) return std::nullopt;
    Stroke escape{grab, ESCAPE_SECONDS, ESCAPE_SPEED, ESCAPE, Moves::AwayFromHazards(seen, me, KEEP_CLEAR + ESCAPE_TO)};
    escape.keep = 0;  // straight out: the way from here may only lead away
    return escape;
}

std::optional<Vec2> BotDriver::SteerOwn(const SeenScene& seen, const Stroke& stroke) const {
    if (stroke.kind == ESCAPE) {
        if (Moves::HazardGap(seen, seen.own->middle) >= KEEP_CLEAR + ESCAPE_DONE) return std::nullopt;
        return stroke.goal;
    }
    return Toward(seen, stroke.goal, WANDER_TOLERANCE);
}

BotDriver::Stroke BotDriver::Wander(const SeenScene& seen) {
    Vec2 me = seen.own->middle;
    Vec2 spot;
    if (seen.arena) {
        Vec2 unit = m_random.InsideUnitCircle();
        float a = seen.arena->degrees * DEG2RAD;
        Vec2 local{unit.x * seen.arena->radius.x * WANDER_SPREAD, unit.y * seen.arena->radius.y * WANDER_SPREAD};
        spot = seen.arena->centre +
               Vec2{local.x * std::cos(a) - local.y * std::sin(a), local.x * std::sin(a) + local.y * std::cos(a)};
    } else {
        spot = me + m_random.InsideUnitCircle() * 4.0f;
    }
    spot = Moves::AwayFromHazards(seen, spot, KEEP_CLEAR + ESCAPE_TO);
    return Stroke{me, WANDER_SECONDS, WANDER_SPEED, WANDER, spot};
}

std::optional<Vec2> BotDriver::Toward(const SeenScene& seen, Vec2 goal, float tolerance) {
    if (Vec2::Distance(seen.own->middle, goal) < tolerance) return std::nullopt;
    return goal;
}

void BotDriver::Release(Input& input) {
    if (input.PointerHeld() || m_stroke) input.InjectRelease();
}

void BotDriver::NewReaction() { m_reaction = m_random.Range(m_skill.MinReaction, m_skill.MaxReaction); }

void BotDriver::Wait(float seconds) { m_waitUntil = m_now + seconds; }

void BotDriver::Forget(Input& input) {
    Release(input);
    m_stroke.reset();
    m_sight.Forget();
    Wait(m_reaction);
    Restart();
}

}  // namespace Game::Bots
