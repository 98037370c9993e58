#pragma once
// The analytics module's settings asset (content/settings/Analytics/Settings.json): which
// service is on per platform, the services' keys and options, the session and install-parameter
// time limits, and the trackers the module runs.

#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/sdk/AttributionSdk.h"

namespace QModules::Analytics {

template <class T>
class AScriptableTracker;

class AnalyticsModuleSettings : public Engine::SettingsAsset {
public:
    static constexpr std::string_view SETTINGS_RESOURCE_PATH = "Analytics/Settings";
    static constexpr std::string_view SETTINGS_FOLDER_PATH = "Assets/Resources/Analytics/";
    static constexpr std::string_view SETTINGS_FULL_PATH = "Assets/Resources/Analytics//Settings";

    AnalyticsModuleSettings();

    // The asset at "Analytics/Settings" of the current runtime's content, or null.
    static AnalyticsModuleSettings* Load();

    // Validation for tooling. `errors` is set to the settings' own list (not a copy).
    bool IsValid(const std::vector<std::string>*& errors);

    // This build stands in for the Android one.
    bool isAmplitudeEnabled() const { return enableAmplitudeAndroid; }
    bool isFacebookEnabled() const { return enableFacebookAndroid; }
    bool isFirebaseEnabled() const { return enableFirebaseAndroid; }
    bool isAdjustEnabled() const { return enableAdjustAndroid; }
    const std::string& adjustAppToken() const { return adjustAndroidAppToken; }

    void VisitFields(Engine::FieldVisitor& v);

    // In seconds, the maximum time a game is allowed to be paused before a session is considered complete.
    float maxSessionPauseTime = 300;
    bool enableAmplitudeAndroid = true;
    bool enableAmplitudeIos = true;
    std::string amplitudeApiKey;
    bool enableAmplitudeLogs = false;
    bool trackCarrier = false;
    bool trackAdvertisingId = true;
    bool trackCity = true;
    bool trackIPAddress = true;
    bool trackIDFV = true;
    bool trackIDFA = true;
    bool trackCountry = true;
    bool enableFacebookAndroid = true;
    bool enableFacebookIos = true;
    std::string facebookAppId;
    bool enableFirebaseAndroid = false;
    bool enableFirebaseIOS = false;
    bool enableAdjustAndroid = true;
    bool enableAdjustIos = true;
    std::string adjustIosAppToken;
    std::string adjustAndroidAppToken;
    Engine::AttributionEnvironment adjustEnvironment = Engine::AttributionEnvironment::Sandbox;
    Engine::AttributionLogLevel adjustLogLevel = Engine::AttributionLogLevel::Verbose;
    std::string adjustSigSdkFile;  // Only for iOS; an editor asset path, not read at run time.
    float maxWaitForInstallParameters = 10;
    float simulateDelayForInstallParameters = 0;
    std::vector<AScriptableTracker<void>*> trackers;

private:
    std::vector<std::string> m_errors;
};

}  // namespace QModules::Analytics
