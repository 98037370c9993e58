/*
 * Forwards device questions to a replaceable provider kept in the current runtime's statics, which
 * starts as DefaultProvider.
 */
#include "modules/consent/IosDevice.h"

#include "modules/consent/UserConsentDebug.h"
#include "platform/runtime/Runtime.h"

namespace QModules::UserConsent {

namespace {
struct IosDeviceStatics {
    std::unique_ptr<IosDevice::IProvider> m_provider = std::make_unique<IosDevice::DefaultProvider>();
};

IosDevice::IProvider& Provider() { return *Engine::CurrentRuntime().Static<IosDeviceStatics>().m_provider; }
}  // namespace

Version IosDevice::systemVersion() {
    std::string text = Provider().systemVersion();
    if (auto version = Version::Parse(text)) return *version;
    UserConsentDebug::LogError("The iOS system version \"" + text + "\" is not a version number; reading it as 0.0");
    // 0.0 lies below both thresholds in IDFA, so an unreadable version makes the device's own flag
    // decide and brings up no permission prompt.
    return Version{};
}

bool IosDevice::advertisingTrackingEnabled() { return Provider().advertisingTrackingEnabled(); }

std::string IosDevice::advertisingIdentifier() { return Provider().advertisingIdentifier(); }

void IosDevice::SetProvider(std::unique_ptr<IProvider> provider) {
    auto& statics = Engine::CurrentRuntime().Static<IosDeviceStatics>();
    // Null restores the default instead of leaving the pointer empty, because Provider()
    // dereferences it on every call.
    statics.m_provider = provider ? std::move(provider) : std::make_unique<DefaultProvider>();
}

}  // namespace QModules::UserConsent
