/*
 * Loads the settings asset through the runtime's asset service, lists its fields for a visitor and
 * checks that enabled services have their keys. The validity check reads the Android switches, in
 * line with the is...Enabled getters, and collects its messages in a list owned by the settings
 * object.
 */
#include "modules/analytics/core/AnalyticsModuleSettings.h"

#include "modules/analytics/core/AScriptableTracker.h"
#include "modules/analytics/core/WhiteSpace.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

// One slot for each of the three checks in IsValid; clear() keeps the capacity, so repeated
// validation does not reallocate the list.
AnalyticsModuleSettings::AnalyticsModuleSettings() { m_errors.reserve(3); }

AnalyticsModuleSettings* AnalyticsModuleSettings::Load() {
    return Engine::CurrentRuntime().Static<Engine::Assets>().LoadSettings<AnalyticsModuleSettings>(
        std::string(SETTINGS_RESOURCE_PATH));
}

// The caller's pointer refers to m_errors, so it lives no longer than this object, and the next
// call replaces the messages behind it. It is set on success too, then pointing to an empty list.
bool AnalyticsModuleSettings::IsValid(const std::vector<std::string>*& errors) {
    m_errors.clear();
    // A missing key counts only while its service is switched on. With Amplitude off and the other
    // two keys filled in, the settings are valid even if amplitudeApiKey is blank.
    if (enableAmplitudeAndroid && IsNullOrWhiteSpace(amplitudeApiKey)) m_errors.emplace_back("Invalid Amplitude key");
    if (enableFacebookAndroid && IsNullOrWhiteSpace(facebookAppId)) m_errors.emplace_back("Invalid Facebook App Id");
    // The Firebase configuration file ("google-services.json") is not checked at run time.
    if (enableAdjustAndroid && IsNullOrWhiteSpace(adjustAndroidAppToken))
        m_errors.emplace_back("Adjust app token cannot be empty");
    errors = &m_errors;
    return m_errors.empty();
}

// The quoted names tie each member to its entry in the asset, so renaming one means changing the
// asset as well. A new setting has to be listed here to reach the visitor.
void AnalyticsModuleSettings::VisitFields(Engine::FieldVisitor& v) {
    v.Field("maxSessionPauseTime", maxSessionPauseTime, {.min = 0, .max = 1e7});
    v.Field("enableAmplitudeAndroid", enableAmplitudeAndroid);
    v.Field("enableAmplitudeIos", enableAmplitudeIos);
    v.Field("amplitudeApiKey", amplitudeApiKey);
    v.Field("enableAmplitudeLogs", enableAmplitudeLogs);
    v.Field("trackCarrier", trackCarrier);
    v.Field("trackAdvertisingId", trackAdvertisingId);
    v.Field("trackCity", trackCity);
    v.Field("trackIPAddress", trackIPAddress);
    v.Field("trackIDFV", trackIDFV);
    v.Field("trackIDFA", trackIDFA);
    v.Field("trackCountry", trackCountry);
    v.Field("enableFacebookAndroid", enableFacebookAndroid);
    v.Field("enableFacebookIos", enableFacebookIos);
    v.Field("facebookAppId", facebookAppId);
    v.Field("enableFirebaseAndroid", enableFirebaseAndroid);
    v.Field("enableFirebaseIOS", enableFirebaseIOS);
    v.Field("enableAdjustAndroid", enableAdjustAndroid);
    v.Field("enableAdjustIos", enableAdjustIos);
    v.Field("adjustIosAppToken", adjustIosAppToken);
    v.Field("adjustAndroidAppToken", adjustAndroidAppToken);
    v.Field("adjustEnvironment", adjustEnvironment, {.min = 0, .max = 1});
    v.Field("adjustLogLevel", adjustLogLevel, {.min = 1, .max = 7});
    v.Field("adjustSigSdkFile", adjustSigSdkFile);
    v.Field("maxWaitForInstallParameters", maxWaitForInstallParameters, {.min = 0, .max = 1e7});
    v.Field("simulateDelayForInstallParameters", simulateDelayForInstallParameters, {.min = 0, .max = 1e7});
    v.Field("trackers", trackers);
}

}  // namespace QModules::Analytics
