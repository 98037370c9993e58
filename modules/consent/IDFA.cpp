/*
 * Answers the identifier and tracking questions by combining IosDevice with the native permission
 * functions, choosing by system version. A permission request is a shared completion held by both
 * the reply callback and the runtime's statics, so either the native reply or
 * OnTrackingAuthorizationReply can finish it.
 */
#include "modules/consent/IDFA.h"

#include <memory>

#include "modules/consent/IosDevice.h"
#include "modules/consent/TaskCompletionSource.h"
#include "modules/consent/UserConsentDebug.h"
#include "platform/device/TrackingAuthorization.h"
#include "platform/runtime/Runtime.h"

namespace QModules::UserConsent {

namespace {
struct IdfaStatics {
    std::shared_ptr<TaskCompletionSource> m_trackingAuthorizationRequest;
    bool m_reportedAbsent = false;
};

IdfaStatics& Statics() { return Engine::CurrentRuntime().Static<IdfaStatics>(); }

Engine::TrackingAuthorizationFunctions* NativeFunctions() {
    return Engine::CurrentRuntime().Static<Engine::TrackingAuthorization>().Functions();
}
}  // namespace

IDFA::TrackingAuthorizationStatus IDFA::GetTrackingAuthorizationStatus() {
    auto* native = NativeFunctions();
    if (!native) {
        auto& statics = Statics();
        if (!statics.m_reportedAbsent) {
            statics.m_reportedAbsent = true;
            UserConsentDebug::LogError(
                "The tracking-permission functions are not available on this platform; tracking counts as restricted");
        }
        return TrackingAuthorizationStatus::RESTRICTED;
    }
    return TrackingAuthorizationStatus(native->GetTrackingAuthorizationStatus());
}

bool IDFA::isTrackingAllowed() {
    // Only the major number counts here: 13.7 uses the device's own flag, while 14.0 already goes
    // by the authorization status.
    if (IosDevice::systemVersion().major < m_thresholdMajor) return IosDevice::advertisingTrackingEnabled();
    return GetTrackingAuthorizationStatus() == TrackingAuthorizationStatus::AUTHORIZED;
}

Engine::Task<void> IDFA::RequestTrackingAuthorizationAsync() {
    if (IsValid(IosDevice::advertisingIdentifier())) co_return;
    // Version 14.4 is below 14.5 and returns without a prompt. Without native functions the status
    // is RESTRICTED, so passing this test also means that NativeFunctions() is not null below.
    if (IosDevice::systemVersion() >= m_thresholdVersion &&
        GetTrackingAuthorizationStatus() == TrackingAuthorizationStatus::NOT_DETERMINED) {
        auto request = std::make_shared<TaskCompletionSource>();
        // Replaces any earlier pending request, which its own callback still keeps alive.
        Statics().m_trackingAuthorizationRequest = request;
        // The reply may come on any thread, and after a newer request: it completes the request
        // it belongs to, and nothing else.
        TrackingAuthorizationReply reply = [request] { request->TrySetCompleted(); };
        NativeFunctions()->RequestTrackingAuthorization(reply);
        co_await request->Task();
    }
}

void IDFA::OnTrackingAuthorizationReply() {
    // Does nothing before the first request, and the Try form tolerates a request that the native
    // reply has already completed.
    if (auto& request = Statics().m_trackingAuthorizationRequest) request->TrySetCompleted();
}

Engine::Task<std::string> IDFA::GetInternal() {
    return Engine::Task<std::string>::FromResult(IosDevice::advertisingIdentifier());
}

}  // namespace QModules::UserConsent
