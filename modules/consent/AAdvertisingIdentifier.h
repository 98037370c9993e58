#pragma once
// Base of the advertising-identifier providers: the device's advertising identifier and whether
// the user allows tracking with it. A valid identifier is cached in the settings store, so later
// starts do not ask the platform again. An empty text stands for "no identifier".

#include <string>
#include <string_view>

#include "platform/runtime/Task.h"

namespace QModules::UserConsent {

class AAdvertisingIdentifier {
public:
    static constexpr std::string_view INVALID = "00000000-0000-0000-0000-000000000000";

    virtual ~AAdvertisingIdentifier() = default;

    virtual bool isTrackingAllowed() = 0;
    virtual Engine::Task<void> RequestTrackingAuthorizationAsync() = 0;

    // The cached identifier when it is valid, otherwise the platform's fresh answer (cached too,
    // even when invalid, so the next call asks again). Never fails: a failure yields INVALID.
    Engine::Task<std::string> GetAsync();

    // Not empty, not white space only (Unicode white space, in UTF-8), and not INVALID.
    static bool IsValid(std::string_view value);

protected:
    // Asks the platform for the identifier.
    virtual Engine::Task<std::string> GetInternal() = 0;

private:
    static constexpr std::string_view STORE_KEY = "CACHED ADVERTISING IDENTIFIER";
};

}  // namespace QModules::UserConsent
