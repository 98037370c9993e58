/*
 * Reads a figure's colour from its visual, with white when it has none, and compares colours with
 * a small tolerance.
 */
#include "game/player/PlayerColor.h"

#include "game/player/Player.h"
#include "game/player/PlayerVisual.h"

Engine::Color PlayerColor(const Game::Scripts::Player& player) {
    const auto* visual = player.GetGameObject().GetComponent<Game::Scripts::PlayerVisual>();
    return visual ? visual->Color() : Engine::Color::White();
}

bool SamePlayerColor(Engine::Color a, Engine::Color b) {
    constexpr float TOLERANCE = 1e-6f;  // sum of squared component differences
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    // One component differing by 1/255 adds about 0.000015, above the tolerance, so adjacent 8-bit
    // shades count as different.
    return dr * dr + dg * dg + db * db + da * da < TOLERANCE;
}
