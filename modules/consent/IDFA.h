#pragma once
// The iOS advertising identifier (read through IosDevice) and the system's tracking permission,
// asked through the two native tracking-permission functions. The functions are bound through
// the platform layer Engine::TrackingAuthorization; builds without them (desktop, Android) read
// as "restricted": no tracking, no prompt.

#include <functional>
#include <string_view>

#include "modules/consent/AAdvertisingIdentifier.h"
#include "modules/consent/Version.h"

namespace QModules::UserConsent {

class IDFA : public AAdvertisingIdentifier {
public:
    enum class TrackingAuthorizationStatus : int {
        NOT_DETERMINED = 0,
        RESTRICTED = 1,
        DENIED = 2,
        AUTHORIZED = 3,
    };
    using TrackingAuthorizationReply = std::function<void()>;

    // The native library the functions were once bound to; no library carries the name.
    static constexpr std::string_view DLL_NAME = "SOME_NONEXISTING_DLL";
    static constexpr int m_thresholdMajor = 14;
    static constexpr Version m_thresholdVersion{14, 5};

    bool isTrackingAllowed() override;
    Engine::Task<void> RequestTrackingAuthorizationAsync() override;

    // "GetTrackingAuthorizationStatusExtern"; RESTRICTED (logged once) when the function is absent.
    static TrackingAuthorizationStatus GetTrackingAuthorizationStatus();
    // The user has answered the prompt: completes the latest permission request.
    static void OnTrackingAuthorizationReply();

protected:
    Engine::Task<std::string> GetInternal() override;
};

}  // namespace QModules::UserConsent
