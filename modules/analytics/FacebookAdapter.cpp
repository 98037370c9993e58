/*
 * Starts the social SDK with automatic app-event logging on and passes on the choice about the
 * advertising id; the disabled form only logs that it skips the start, and ignores the choice.
 */
#include "modules/analytics/FacebookAdapter.h"

#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdk/Sdks.h"

namespace QModules::Analytics {

void FacebookAdapterEnabled::Initialize() {
    AnalyticsDebug::Log("Initialize Facebook");
    Engine::SocialSdk& sdk = Engine::CurrentRuntime().Static<Engine::Sdks>().Social();
    sdk.SetAutoLogAppEventsEnabled(true);
    Engine::SocialInitOptions options;
    // The settings are held by reference and read only at this point, so they must still be alive
    // when Initialize runs.
    options.appId = m_settings.facebookAppId;
    options.clientToken.reset();
    options.cookie = true;
    options.logging = true;
    options.status = true;
    options.xfbml = false;
    options.frictionlessRequests = true;
    options.authResponse.reset();
    options.javascriptSdkLocale = "en_US";
    sdk.Init(options);
}

void FacebookAdapterEnabled::SetCollectAdvertiserID(bool collect) {
    Engine::CurrentRuntime().Static<Engine::Sdks>().Social().SetAdvertiserIdCollectionEnabled(collect);
}

void FacebookAdapterDisabled::Initialize() { AnalyticsDebug::Log("Skipping Facebook Initialization"); }

}  // namespace QModules::Analytics
