/*
 * Binds the two settings assets and the popup component to the literal names that content uses, so
 * changing a string here breaks content that still carries the old name.
 */
#include "modules/consent/ConsentTypes.h"

#include "modules/consent/UserConsentPopup.h"
#include "modules/consent/UserConsentSettings.h"
#include "modules/consent/UserConsentTracker.h"
#include "platform/assets/ComponentRegistry.h"

namespace QModules::UserConsent {

void RegisterConsentTypes(Engine::ComponentRegistry& registry) {
    registry.RegisterSettings<UserConsentSettings>("UserConsentSettings");
    registry.RegisterSettings<UserConsentTracker>("UserConsentTracker");
    registry.Register<UserConsentPopup>("UserConsentPopup");
}

}  // namespace QModules::UserConsent
