#pragma once
// Three iOS device facts behind a replaceable provider (one per runtime). The default provider
// answers as a device without them: version "0.0", tracking off, no identifier.

#include <memory>
#include <string>

#include "modules/consent/Version.h"

namespace QModules::UserConsent {

class IosDevice {
public:
    class IProvider {
    public:
        virtual ~IProvider() = default;
        virtual std::string systemVersion() = 0;
        virtual bool advertisingTrackingEnabled() = 0;
        virtual std::string advertisingIdentifier() = 0;  // empty when there is none
    };

    class DefaultProvider : public IProvider {
    public:
        std::string systemVersion() override { return "0.0"; }
        bool advertisingTrackingEnabled() override { return false; }
        std::string advertisingIdentifier() override { return {}; }
    };

    // The provider's text as a version; 0.0 (logged) when it is not one.
    static Version systemVersion();
    static bool advertisingTrackingEnabled();
    static std::string advertisingIdentifier();

    // Replaces the current runtime's provider; null restores the default one.
    static void SetProvider(std::unique_ptr<IProvider> provider);
};

}  // namespace QModules::UserConsent
