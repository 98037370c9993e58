#include "game/hud/PlayerPossessionUI.h"

#include <fmt/format.h>

#include "game/match/BallGameManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerIdentity.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"

using namespace Engine;
using Game::Scripts::Managers::BallGameManager;

void PlayerPossessionUI::VisitFields(FieldVisitor& v) {
    v.Field("slider", slider);
    v.Field("fill", fill);
    v.Field("separatorContainer", separatorContainer);
    v.Field("separatorTemplate", separatorTemplate);
    v.Field("background", background);
    v.Field("label", label);
    v.Field("ownMarker", ownMarker);
    v.Field("emptyAlpha", emptyAlpha, {.min = 0, .max = 1});
}

void PlayerPossessionUI::Awake() {
    int n = SeparatorCount();
    // With the milestone count as maximum, a milestone number serves directly as a slider value.
    if (Slider* bar = slider.Get()) bar->SetMaxValue(float(n));
    else Engine::Debug::LogWarning("PlayerPossessionUI has no slider: the bar shows nothing", this);
    CreateSeparators(n);
}

int PlayerPossessionUI::SeparatorCount() const {
    BallGameManager* manager = BallGameManager::Instance();
    if (!manager) {
        Engine::Debug::LogWarning("PlayerPossessionUI found no BallGameManager: the bar has no milestones", this);
        return 0;
    }
    // Written as a negated test so that a NaN step is rejected too, before it is used as a
    // divisor.
    if (!(manager->PossessionStep() > 0)) {
        Engine::Debug::LogWarning(
            fmt::format("PlayerPossessionUI: possession step {} is not positive; the bar has no milestones",
                        manager->PossessionStep()),
            this);
        return 0;
    }
    // A maximum of 10 with a step of 2 gives 5 milestones; a negative quotient is raised to 0.
    return std::max(0, Mathf::RoundToInt(manager->MaximumPossession() / manager->PossessionStep()));
}

void PlayerPossessionUI::CreateSeparators(int n) {
    if (n > 0 && !separatorTemplate.IsSet()) {
        Engine::Debug::LogWarning("PlayerPossessionUI has no separatorTemplate: the bar has no separators", this);
        return;
    }
    Assets& assets = GetRuntime().Static<Assets>();
    for (int i = 0; i < n; ++i) {
        // The separator is created under the container. If one fails, the loop ends, so the list
        // has no gaps and its indices still match the creation order.
        auto* separator = assets.InstantiateAs<RectTransform>(separatorTemplate, separatorContainer.Get());
        if (!separator) return;  // the loader logged why
        // The first mark sits at the bar's start, where nothing needs separating.
        if (i == 0)
            if (auto* image = separator->GetGameObject().GetComponent<Image>()) image->SetColor({0, 0, 0, 0});
        separators.emplace_back(separator);
    }
}

void PlayerPossessionUI::SetPlayer(const Game::Scripts::Player& player) {
    Color c = PlayerColor(player);
    if (Image* image = fill.Get()) image->SetColor(c);
    else Engine::Debug::LogWarning("PlayerPossessionUI has no fill to tint", this);
    if (Image* empty = background.Get()) empty->SetColor({c.r, c.g, c.b, emptyAlpha});
    if (Text* name = label.Get()) name->SetColor({c.r, c.g, c.b, 1});
    ShowName(PlayerName(player));
    if (GameObject* marker = ownMarker.Get()) marker->SetActive(player.IsMine());
}

void PlayerPossessionUI::ShowName(std::string name) {
    Text* text = label.Get();
    if (!text) {
        Engine::Debug::LogWarning("PlayerPossessionUI has no label: the bar shows no name", this);
        return;
    }
    text->SetText(name);
    float room = text->GetRectTransform().GetRect().width;
    while (!name.empty() && text->GetPreferredWidth() > room) {
        // Continuation bytes first, then the character's lead byte.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty()) name.pop_back();
        text->SetText(name + "\u2026");
    }
}

void PlayerPossessionUI::UpdateValue(float milestone) {
    if (!slider) return;
    // The closures capture this copy of the reference instead of the component, and test it at
    // each call, so a slider destroyed during the tween is skipped.
    Ref<Slider> bar = slider;
    Tweens::To([bar] { return bar ? bar->GetValue() : 0.0f; },
               [bar](float value) {
                   if (Slider* s = bar.Get()) s->SetValue(value);
               },
               milestone, UPDATE_DURATION)
        .SetTarget(this);
}

Vec3 PlayerPossessionUI::GetIndicatorPosition(int index) {
    // The sign is tested before the cast to size_t, which would turn a negative index into a huge
    // one. A separator that has since been destroyed also takes the fallback.
    if (index < 0 || index >= int(separators.size()) || !separators[size_t(index)]) {
        Engine::Debug::LogWarning(
            fmt::format("PlayerPossessionUI: no separator {} of {}; the bar's own position is used", index,
                        separators.size()),
            this);
        return GetTransform().GetPosition();
    }
    // Layout runs before drawing; a bar made this frame is placed now.
    Canvas::ForceUpdateCanvases(GetRuntime());
    return separators[size_t(index)]->GetTransform().GetPosition();
}
