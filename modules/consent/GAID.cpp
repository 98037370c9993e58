#include "modules/consent/GAID.h"

#include "modules/consent/UserConsentDebug.h"
#include "platform/device/AdvertisingId.h"
#include "platform/runtime/Runtime.h"

namespace QModules::UserConsent {

namespace {
struct PlatformReply {
    std::string identifier;
    bool trackingEnabled = false;
    std::string error;
};
}  // namespace

Engine::Task<std::string> GAID::GetInternal() {
    // The platform may answer on any thread: its callback only completes the completion, and the
    // answer is judged (and any error logged) here, on the main thread.
    Engine::TaskCompletionSource<PlatformReply> completion;
    bool supported = Engine::CurrentRuntime().Static<Engine::AdvertisingId>()
                         .RequestAdvertisingIdentifierAsync(
                             [completion](std::string identifier, bool trackingEnabled, std::string error) mutable {
                                 completion.TrySetResult(
                                     PlatformReply{std::move(identifier), trackingEnabled, std::move(error)});
                             });
    if (!supported) completion.TrySetResult(PlatformReply{std::string(INVALID), false, {}});

    PlatformReply reply = co_await completion.GetTask();
    if (!reply.error.empty()) {
        UserConsentDebug::LogError("Error while getting Advertising Identifier:\n" + reply.error);
        co_return std::string(INVALID);
    }
    if (!reply.trackingEnabled || !IsValid(reply.identifier)) co_return std::string(INVALID);
    co_return reply.identifier;
}

}  // namespace QModules::UserConsent
