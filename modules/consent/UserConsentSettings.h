#pragma once
// The consent module's settings asset (content/settings/User Consent/Settings.json): the popup
// canvas and popup templates, the tracking-usage text and the consent tracker.

#include <string>
#include <string_view>

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"

namespace QModules::UserConsent {

class UserConsentTracker;

class UserConsentSettings : public Engine::SettingsAsset {
public:
    static constexpr std::string_view MODULE_NAME = "User Consent";
    static constexpr std::string_view PATH_IN_RESOURCES = "User Consent";
    static constexpr std::string_view ASSET_NAME = "Settings";
    static constexpr std::string_view PATH_IN_PROJECT = "Assets/Resources/User Consent";
    static constexpr std::string_view DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION =
        "This allows the developer and its partners to provide you with a more personalized ad and user experience";

    UserConsentSettings();

    // The asset at "User Consent/Settings" of the current runtime's content; null (logged) when
    // it is missing or broken.
    static UserConsentSettings* Load();

    const Engine::TemplateRef& canvas() const { return m_canvas; }
    const Engine::TemplateRef& legalTermsPopup() const { return m_legalTermsPopup; }
    const Engine::TemplateRef& personalizedAdsPopup() const { return m_personalizedAdsPopup; }
    const std::string& nsUserTrackingUsageDescription() const { return m_nsUserTrackingUsageDescription; }
    UserConsentTracker* tracker() const { return m_tracker; }

    // Only meant for debug builds; nothing at run time reads it.
    bool forceLegalTermsPopup = false;

    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::TemplateRef m_canvas;
    Engine::TemplateRef m_legalTermsPopup;
    Engine::TemplateRef m_personalizedAdsPopup;
    std::string m_nsUserTrackingUsageDescription;
    UserConsentTracker* m_tracker = nullptr;
};

}  // namespace QModules::UserConsent
