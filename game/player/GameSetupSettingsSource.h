#pragma once
// Where a figure's setup finds the match's GameSetupSettings. The scene's match manager offers
// the settings it carries (the offer lapses when the manager's object goes); without an offer
// the project's "GameSetupSettings" asset applies. The match code sits above the player code,
// so the manager hands its settings down instead of being looked up from here.

namespace Engine {
class Component;
class Runtime;
}  // namespace Engine

class GameSetupSettings;

class GameSetupSettingsSource {
public:
    static constexpr const char* ASSET_PATH = "GameSetupSettings";

    // `holder` offers `settings` for as long as it lives; a later offer replaces it.
    static void Offer(Engine::Component& holder, const GameSetupSettings* settings);
    // The offered settings, else the project's asset; null (logged) when neither exists.
    static const GameSetupSettings* Find(Engine::Runtime& runtime);
};
