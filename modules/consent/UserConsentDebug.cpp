/*
 * Puts the module's tag in front of a message and passes the joined line to the engine's log or
 * error log.
 */
#include "modules/consent/UserConsentDebug.h"

#include <string>

#include "platform/runtime/Log.h"

namespace QModules::UserConsent {

void UserConsentDebug::Log(std::string_view message) {
    std::string line(TAG);
    line += message;
    Engine::Debug::Log(line);
}

void UserConsentDebug::LogError(std::string_view message) {
    std::string line(TAG);
    line += message;
    Engine::Debug::LogError(line);
}

}  // namespace QModules::UserConsent
