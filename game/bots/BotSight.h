#pragma once
// What a bot sees of its scene, as a person sees the screen: where the figures, their fists,
// the ball and the hazards are, and the colour the ball's ring shows (the holder's). It keeps its last looks
// for a moment, so a bot can act on what it saw a reaction time ago rather than on the present.

#include <deque>
#include <optional>
#include <vector>

#include "platform/runtime/Math.h"

namespace Engine {
class Runtime;
}

namespace Game::Scripts {
class Player;
}

namespace Game::Bots {

struct SeenFigure {
    int view = 0;             // the figure's view id: the same figure from one look to the next
    Engine::Vec2 middle;      // the torso, where the camera looks
    std::vector<Engine::Vec2> fists;  // attached body parts that punch (fighting figures)
    int limbs = 0;            // limbs still attached
    bool alive = true;
    std::optional<Engine::Color> colour;  // the torso's colour; none for an unpainted figure
};

struct SeenHazard {
    Engine::Vec2 position;
    float reach = 0;  // how far its shape reaches from its middle (a turning one sweeps that circle)
};

struct SeenBall {
    Engine::Vec2 position;
    Engine::Color colour;  // what its ring shows: the holder's colour once someone holds it
};

// Whether two colours look like the same player's to a bot: a figure's torso and the ball's
// ring copy the player's colour, so a copy looks the same; any two colours of the palette
// differ by far more than this tolerates.
bool LooksLikeSameColour(Engine::Color a, Engine::Color b);

// The arena's wall: an ellipse, turned by `degrees`, with these half axes inside the band.
struct SeenArena {
    Engine::Vec2 centre;
    Engine::Vec2 radius;
    float degrees = 0;
};

struct SeenScene {
    float time = 0;  // game clock of the look
    std::optional<SeenFigure> own;
    std::vector<SeenFigure> others;
    std::vector<SeenHazard> hazards;
    std::optional<SeenBall> ball;
    std::optional<SeenArena> arena;

    // The ball's ring shows the own colour: the own figure touched it last.
    bool Holding() const;
    // The nearest living other figure to `from`, or none.
    const SeenFigure* NearestOther(Engine::Vec2 from) const;
    const SeenFigure* Other(int view) const;
};

class BotSight {
public:
    // How long looks are remembered (longer than any reaction time a bot uses).
    static constexpr float MEMORY_SECONDS = 1.0f;

    // Looks at the runtime's scene now; `own` is the figure the bot plays (none: only others).
    void Look(Engine::Runtime& runtime, const Game::Scripts::Player* own);
    // The latest look taken no later than `time`; the oldest one when all are later; null
    // before the first look.
    const SeenScene* At(float time) const;
    // The latest look; null before the first.
    const SeenScene* Latest() const { return m_looks.empty() ? nullptr : &m_looks.back(); }
    // Velocity of the ball between the look at `time` and one `span` seconds before it; none
    // without two such looks.
    std::optional<Engine::Vec2> BallVelocity(float time, float span) const;
    void Forget() { m_looks.clear(); }

private:
    std::deque<SeenScene> m_looks;  // oldest first
};

}  // namespace Game::Bots
