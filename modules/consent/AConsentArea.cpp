/*
 * Carries one consent question from popup to stored answer. ShowPopupWithResult builds the canvas
 * and popup through CreatePopup, suspends until the popup closes, stores a yes or no, and destroys
 * the canvas. Reads of the consent go through a cached value that the setter also updates.
 */
#include "modules/consent/AConsentArea.h"

#include <fmt/format.h>

#include "modules/consent/AUserConsentPopup.h"
#include "modules/consent/UserConsentDebug.h"
#include "modules/consent/UserConsentSettings.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::UserConsent {

namespace {
constexpr const char* CANVAS_NAME = "User Consent Canvas";
}

AConsentArea::AConsentArea(UserConsentSettings& settings, Engine::TemplateRef popup)
    : settings(settings), tracker(settings.tracker()), m_popup(std::move(popup)) {}

Engine::Task<void> AConsentArea::ShowPopupAsync() { co_await ShowPopupWithResult(); }

bool AConsentArea::consent() {
    if (!m_cachedConsent) {
        // Falling back to the default caches it without writing it, so the store gains no entry
        // until a consent is set.
        int stored = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetInt(storeKey(), defaultConsent() ? 1 : 0);
        m_cachedConsent = stored == 1;
    }
    return *m_cachedConsent;
}

void AConsentArea::consent(bool value) {
    auto& store = Engine::CurrentRuntime().Static<Engine::StoreService>().Get();
    store.SetInt(storeKey(), value ? 1 : 0);
    // Made durable at once: an app is often killed rather than quit, and a lost "no" to
    // personalised ads would silently turn back into the default "yes".
    store.Flush();
    m_cachedConsent = value;
}

std::pair<AUserConsentPopup*, Engine::GameObject*> AConsentArea::CreatePopup() {
    UserConsentDebug::Log(std::string(logName()) + " shown");
    // Fires before either template is tried, so listeners hear it even when nothing can be shown.
    // CreatePopup does not raise onClose; ShowPopupWithResult does that on its failure path too,
    // which keeps the two events paired.
    if (onOpen.HasListeners()) onOpen.Invoke();

    Engine::Runtime& runtime = Engine::CurrentRuntime();
    auto& assets = runtime.Static<Engine::Assets>();
    Engine::GameObject* canvas = settings.canvas().IsSet() ? assets.Instantiate(settings.canvas()) : nullptr;
    if (!canvas) {
        UserConsentDebug::LogError(fmt::format("{} popup: the canvas template '{}' cannot be made", logName(),
                                               settings.canvas().path));
        return {nullptr, nullptr};
    }
    canvas->SetName(CANVAS_NAME);
    AUserConsentPopup* popup =
        m_popup.IsSet() ? assets.InstantiateAs<AUserConsentPopup>(m_popup, &canvas->GetTransform()) : nullptr;
    if (!popup) {
        UserConsentDebug::LogError(fmt::format("{} popup: the popup template '{}' cannot be made", logName(), m_popup.path));
        // The canvas already exists at this point and would stay behind empty if it were not
        // destroyed.
        runtime.Destroy(*canvas);
        return {nullptr, nullptr};
    }
    return {popup, canvas};
}

Engine::Task<EConsent> AConsentArea::ShowPopupWithResult() {
    auto [createdPopup, createdCanvas] = CreatePopup();
    // The scene may destroy either object while this coroutine is suspended, so both are held as
    // Ref and tested again after the wait instead of using the raw pointers.
    Engine::Ref<AUserConsentPopup> popup(createdPopup);
    Engine::Ref<Engine::GameObject> canvas(createdCanvas);
    if (!popup) {
        // Nothing was shown, so nothing is stored: the question stays open.
        if (onClose.HasListeners()) onClose.Invoke();
        co_return EConsent::CANCEL;
    }

    co_await popup->WaitUntilClosed();
    EConsent result = popup ? popup->consent() : EConsent::CANCEL;
    // CANCEL matches neither branch, so dismissing the popup leaves an earlier answer as it was.
    if (result == EConsent::DENY) consent(false);
    else if (result == EConsent::ACCEPT) consent(true);
    UserConsentDebug::Log(fmt::format("{} button pressed: {}", logName(), ToString(result)));
    // The popup was created under the canvas transform, so it goes together with the canvas.
    if (canvas) Engine::CurrentRuntime().Destroy(*canvas);
    if (onClose.HasListeners()) onClose.Invoke();
    co_return result;
}

}  // namespace QModules::UserConsent
