#pragma once
// The consent module's log: every line starts with the module's colour tag.

#include <string_view>

namespace QModules::UserConsent {

class UserConsentDebug {
public:
    static constexpr std::string_view TAG = "<color=#DB8C83>[User Consent] </color>";

    static void Log(std::string_view message);
    static void LogError(std::string_view message);
};

}  // namespace QModules::UserConsent
