/*
 * Gives consent answers a readable form for log lines.
 */
#include "modules/consent/EConsent.h"

namespace QModules::UserConsent {

std::string ToString(EConsent consent) {
    switch (consent) {
        case EConsent::DENY: return "DENY";
        case EConsent::ACCEPT: return "ACCEPT";
        case EConsent::CANCEL: return "CANCEL";
    }
    // Reached only by a value cast from another integer: 7 gives "7".
    return std::to_string(int(consent));
}

}  // namespace QModules::UserConsent
