#pragma once
// The answer a consent popup was closed with.

#include <string>

namespace QModules::UserConsent {

enum class EConsent : int {
    DENY = 0,
    ACCEPT = 1,
    CANCEL = 2,
};

// The member's name ("DENY", "ACCEPT", "CANCEL"); the number for any other value.
std::string ToString(EConsent consent);

}  // namespace QModules::UserConsent
