#pragma once
// One question the app may put to the user. The area remembers the answer in the settings store
// (an integer entry: 1 yes, anything else no), shows its popup on request, waits for the choice,
// stores it, and tells listeners when the popup opens and closes.

#include <optional>
#include <string_view>
#include <utility>

#include "modules/consent/ConsentEvent.h"
#include "modules/consent/EConsent.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Task.h"

namespace Engine {
class GameObject;
}

namespace QModules::UserConsent {

class AUserConsentPopup;
class UserConsentSettings;
class UserConsentTracker;

class AConsentArea {
public:
    AConsentArea(UserConsentSettings& settings, Engine::TemplateRef popup);
    virtual ~AConsentArea() = default;
    AConsentArea(const AConsentArea&) = delete;
    AConsentArea& operator=(const AConsentArea&) = delete;

    virtual std::string_view logName() const = 0;
    virtual std::string_view storeKey() const = 0;
    virtual bool defaultConsent() const = 0;
    // Shows the popup and completes once it has been handled.
    virtual Engine::Task<void> ShowPopupAsync();

    // The stored consent; the store is read once, later writes keep the cache in step.
    bool consent();
    void consent(bool value);
    // Writes the default consent.
    void ResetConsent() { consent(defaultConsent()); }

    Engine::Task<EConsent> ShowPopupWithResult();
    // The popup clone inside a new full-screen canvas clone; (null, null) when either template
    // cannot be made (logged).
    std::pair<AUserConsentPopup*, Engine::GameObject*> CreatePopup();

    ConsentEvent onOpen;
    ConsentEvent onClose;

protected:
    UserConsentSettings& settings;
    UserConsentTracker* tracker;

private:
    Engine::TemplateRef m_popup;
    std::optional<bool> m_cachedConsent;
};

}  // namespace QModules::UserConsent
