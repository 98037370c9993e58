#pragma once
// Adds the consent module's settings, tracker and popup types to the registry that content
// names them from.

namespace Engine {
class ComponentRegistry;
}

namespace QModules::UserConsent {

void RegisterConsentTypes(Engine::ComponentRegistry& registry);

}  // namespace QModules::UserConsent
