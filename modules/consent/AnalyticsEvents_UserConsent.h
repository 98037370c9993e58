#pragma once
// Names of the consent module's analytics events.

#include <string_view>

namespace QModules::UserConsent {

struct AnalyticsEvents_UserConsent {
    static constexpr std::string_view POPUP_SCREEN_SHOWN = "POPUP_SCREEN_SHOWN";
    static constexpr std::string_view POPUP_SCREEN_CLICKED = "POPUP_SCREEN_CLICKED";
};

}  // namespace QModules::UserConsent
