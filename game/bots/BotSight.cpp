#include "game/bots/BotSight.h"

#include <algorithm>
#include <limits>

#include "game/match/ArenaCreator.h"
#include "game/match/Ball.h"
#include "game/player/Limb.h"
#include "game/player/LimbController.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerVisual.h"
#include "game/player/Puncher.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Ball;
using Game::Scripts::Player;
using Game::Scripts::AdditionalPlayerSetup::Puncher;

namespace Game::Bots {

namespace {

// Climbs the parents from the part itself up to the root, so a part on the figure's own object
// counts too.
bool Under(const Transform& part, const GameObject& figure) {
    for (const Transform* t = &part; t; t = t->GetParent())
        if (&t->GetGameObject() == &figure) return true;
    return false;
}

// `fists`: every active fist of the scene; the figure's are those that hang under it.
SeenFigure See(const Player& player, const std::vector<Puncher*>& fists) {
    SeenFigure seen;
    NetworkView* view = player.View();
    // Figures without a network view all get 0, so 0 does not tell them apart.
    seen.view = view ? view->ViewID() : 0;
    Transform* torso = player.CameraTarget();
    seen.middle = (torso ? torso->GetPosition() : player.GetTransform().GetPosition()).XY();
    seen.alive = !player.IsDead();
    if (const auto* limbs = player.Limbs()) seen.limbs = int(limbs->Limbs().size());
    for (Puncher* fist : fists) {
        if (!Under(fist->GetTransform(), player.GetGameObject())) continue;
        // A fist with no Limb component counts as attached; only one whose Limb is detached is
        // left out.
        const Limb* limb = fist->GetComponent<Limb>();
        if (limb && limb->IsDetached()) continue;
        seen.fists.push_back(fist->GetTransform().GetPosition().XY());
    }
    if (const auto* look = player.GetGameObject().GetComponent<Game::Scripts::PlayerVisual>()) {
        const SpriteRenderer* sprite = look->upperTorso.Get();
        seen.colour = sprite ? sprite->color : look->Color();
    }
    return seen;
}

// A bound that holds at any angle: offset plus radius for a circle, offset plus half the diagonal
// for a box. A 3 by 4 box offset by 1 gives 1 + 5 / 2 = 3.5. Without such colliders the reach is
// 0.
float ReachOf(const GameObject& object) {
    float reach = 0;
    for (const CircleCollider2D* c : object.GetComponents<CircleCollider2D>())
        reach = std::max(reach, c->GetOffset().Length() + c->GetRadius());
    for (const BoxCollider2D* b : object.GetComponents<BoxCollider2D>())
        reach = std::max(reach, b->GetOffset().Length() + b->GetSize().Length() / 2);
    return reach;
}

}  // namespace

bool LooksLikeSameColour(Color a, Color b) {
    constexpr float TOLERANCE = 1e-6f;  // sum of squared component differences
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < TOLERANCE;
}

bool SeenScene::Holding() const {
    if (!ball || !own || !own->colour) return false;
    return LooksLikeSameColour(ball->colour, *own->colour);
}

const SeenFigure* SeenScene::NearestOther(Vec2 from) const {
    const SeenFigure* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const SeenFigure& figure : others) {
        if (!figure.alive) continue;
        // Squared distances sort the same as real ones, so no root is needed; on a tie the earlier
        // figure stays.
        float d = (figure.middle - from).SqrLength();
        if (d < bestDistance) {
            bestDistance = d;
            best = &figure;
        }
    }
    return best;
}

const SeenFigure* SeenScene::Other(int view) const {
    for (const SeenFigure& figure : others)
        if (figure.view == view) return &figure;
    return nullptr;
}

void BotSight::Look(Runtime& runtime, const Player* own) {
    SeenScene look;
    look.time = runtime.Time().time;
    // One find for the fists of all figures: walking each figure's tree for them tries every
    // component of every body part, and a look is taken every frame.
    std::vector<Puncher*> fists = runtime.FindObjectsOfType<Puncher>();
    for (Player* player : runtime.FindObjectsOfType<Player>()) {
        if (player == own) look.own = See(*player, fists);
        else look.others.push_back(See(*player, fists));
    }
    for (LimbDetacher* hazard : runtime.FindObjectsOfType<LimbDetacher>())
        look.hazards.push_back({hazard->GetTransform().GetPosition().XY(), ReachOf(hazard->GetGameObject())});
    if (Ball* ball = runtime.FindObjectOfType<Ball>()) {
        const SpriteRenderer* mark = ball->HolderMark();
        look.ball = SeenBall{ball->GetTransform().GetPosition().XY(), mark ? mark->color : Color::White()};
    }
    if (ArenaCreator* arena = runtime.FindObjectOfType<ArenaCreator>()) {
        Vec2 inner = arena->radius - Vec2{arena->width, arena->width} / 2;
        look.arena = SeenArena{arena->GetTransform().GetPosition().XY(), inner, arena->rotationAngle};
    }

    // One look per moment of the game clock: a second look in the same frame replaces the first.
    if (!m_looks.empty() && m_looks.back().time >= look.time) m_looks.pop_back();
    m_looks.push_back(std::move(look));
    while (m_looks.size() > 1 && m_looks.front().time < m_looks.back().time - MEMORY_SECONDS) m_looks.pop_front();
}

const SeenScene* BotSight::At(float time) const {
    if (m_looks.empty()) return nullptr;
    // Searches from the newest back, so the first hit is the latest that fits: with looks at 1.00,
    // 1.02 and 1.04, asking for 1.03 gives 1.02.
    for (auto it = m_looks.rbegin(); it != m_looks.rend(); ++it)
        if (it->time <= time) return &*it;
    return &m_looks.front();
}

std::optional<Vec2> BotSight::BallVelocity(float time, float span) const {
    const SeenScene* now = At(time);
    const SeenScene* before = At(time - span);
    // Soon after a Forget both times can fall on the same oldest look; the time check then
    // prevents a division by zero.
    if (!now || !before || !now->ball || !before->ball || now->time <= before->time) return std::nullopt;
    // Divides by the time between the looks found, not by `span`: asked for 2.0 and 0.1, it may
    // find looks at 2.00 and 1.88, and 0.6 units moved make 5 a second.
    return (now->ball->position - before->ball->position) / (now->time - before->time);
}

}  // namespace Game::Bots
