/*
 * Resolves the advertising identifier from the store first and from the derived class's
 * GetInternal otherwise, writing the outcome back before returning it.
 */
#include "modules/consent/AAdvertisingIdentifier.h"

#include "modules/analytics/core/WhiteSpace.h"
#include "modules/consent/UserConsentDebug.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::UserConsent {

bool AAdvertisingIdentifier::IsValid(std::string_view value) {
    // INVALID is not blank, so it needs its own comparison.
    return !Analytics::IsNullOrWhiteSpace(value) && value != INVALID;
}

Engine::Task<std::string> AAdvertisingIdentifier::GetAsync() {
    std::string cached = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetString(STORE_KEY);
    if (IsValid(cached)) co_return cached;
    std::string result;
    try {
        result = co_await GetInternal();
    } catch (const std::exception& e) {
        UserConsentDebug::LogError(std::string("Error while getting Advertising Identifier:\n") + e.what());
        // Continues into the same store and return as a real answer, so a caller recognises the
        // failure through IsValid.
        result = INVALID;
    }
    Engine::CurrentRuntime().Static<Engine::StoreService>().Get().SetString(STORE_KEY, result);
    co_return result;
}

}  // namespace QModules::UserConsent
