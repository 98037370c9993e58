#pragma once
// The common part of the drivers that play a mode. Every frame it looks at the scene (BotSight)
// and plays the own figure in strokes, as a person plays with one finger: press on a part of
// the figure, slide the finger toward an aim while the drag spring pulls the part after it,
// release, then wait before the next decision. Decisions and aims read the scene as it was a
// reaction time ago; the reaction time is drawn anew for every stroke from the driver's own
// randomness, which is seeded once from the runtime's (--seed), so a seed repeats the same play.
// Its skill (BotSkill.h) sets the reaction times, the finger's pace, how far its aims are off and
// how bold it is.
//
// The finger never jumps, and its way goes round the hazards: the spring pulls a figure after
// a far pointer much faster than anyone could steer it clear of a hazard, while a figure that
// follows a finger sliding at a walking pace goes where the finger went. The finger is the one
// thing the driver knows in the present, so the hazards are avoided on the finger's way; a
// figure that is seen almost touching a hazard all the same is pulled out first.

#include <optional>

#include "game/bots/BotSight.h"
#include "game/bots/BotSkill.h"
#include "platform/input/PointerDriver.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/Random.h"

namespace Engine {
class Camera;
class Input;
}  // namespace Engine

namespace Game::Scripts {
class Player;
}

namespace Game::Bots {

// The local figure while it can be played: alive and under control (a match hands control
// over when its countdown ends); none otherwise.
Game::Scripts::Player* PlayableFigure(Engine::Runtime& runtime);

class BotDriver : public Engine::PointerDriver {
public:
    // The room, beyond a figure's reach, that the finger's way keeps from every hazard's reach.
    static constexpr float KEEP_CLEAR = 0.8f;

    explicit BotDriver(const BotSkill& skill) : m_skill(skill) {}

    void Drive(Engine::Runtime& runtime, Engine::Input& input) final;

    // The reaction time of the current stroke.
    float Reaction() const { return m_reaction; }

protected:
    // Stroke kinds of the base; the drivers' own kinds are 0 and up.
    static constexpr int ESCAPE = -1;
    static constexpr int WANDER = -2;

    struct Stroke {
        Engine::Vec2 grab;     // where to press: the part of the own figure to take hold of
        float seconds = 1;     // the longest hold
        float speed = 4;       // how fast the finger slides, world units a second
        int kind = 0;          // what it is for, in the driver's own terms
        Engine::Vec2 goal;     // a point the driver keeps for the stroke
        int target = 0;        // the view id of the figure it is about, if any
        float keep = KEEP_CLEAR;  // the room the finger's way keeps from the hazards
    };

    // The next stroke, from the scene as seen; none: look again after a short pause.
    virtual std::optional<Stroke> Decide(const SeenScene& seen) = 0;
    // Where the held part should go in this frame of `stroke`, held for `held` seconds; none
    // ends the stroke. The finger heads there round the hazards. A driver may turn the stroke
    // into its next step here (kind, goal, seconds) without letting go.
    virtual std::optional<Engine::Vec2> Steer(const SeenScene& seen, Stroke& stroke, float held) = 0;
    // The figure is gone, out of control or in a new scene: whatever the driver keeps, forget it.
    virtual void Restart() {}
    // What a stroke of this kind does, in a word or two, for the debug log.
    virtual const char* KindName(int kind) const = 0;
    // From 0 (timid) to 1: how near a hazard the own figure may come before it is pulled out.
    virtual float Boldness(const SeenScene&) const { return 0; }
    const BotSkill& Skill() const { return m_skill; }

    // A stroke to a random spot of the arena clear of the hazards (play when nothing else to do).
    Stroke Wander(const SeenScene& seen);
    // `goal`, or none once the own torso is within `tolerance` of it.
    static std::optional<Engine::Vec2> Toward(const SeenScene& seen, Engine::Vec2 goal, float tolerance);

    // The driver's randomness (seeded from the runtime's at the first frame).
    Engine::Random& Rand() { return m_random; }
    const BotSight& Sight() const { return m_sight; }

private:
    void Release(Engine::Input& input);
    void NewReaction();
    void Wait(float seconds);
    void Forget(Engine::Input& input);
    void PlayStroke(const SeenScene& seen, Engine::Input& input, const Engine::Camera& camera, bool grabbing);
    void StartStroke(const SeenScene& seen, Engine::Input& input, const Engine::Camera& camera);
    void Tell(Engine::Runtime& runtime, const char* what) const;
    void SlideFinger(const SeenScene& seen, Engine::Vec2 aim);
    std::optional<Engine::Vec2> SteerOwn(const SeenScene& seen, const Stroke& stroke) const;
    // A stroke that pulls the figure out of a hazard's way, or none when it is not in the way.
    std::optional<Stroke> Evasion(const SeenScene& seen, Engine::Vec2 grab) const;

    BotSkill m_skill;
    Engine::Random m_random;
    Engine::Vec2 m_aimOff;  // how far the current stroke's aims are off
    bool m_seeded = false;
    BotSight m_sight;
    float m_now = 0;
    float m_frameDelta = 0;
    float m_reaction = 0;
    float m_waitUntil = 0;
    std::optional<Stroke> m_stroke;
    float m_strokeStart = 0;
    Engine::Vec2 m_finger;  // where the pointer is, in the world
    int m_scene = 0;        // the scene handle the driver's memory belongs to
    int m_figure = 0;       // the view id of the figure it plays
};

}  // namespace Game::Bots
