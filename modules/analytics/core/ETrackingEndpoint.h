#pragma once
// Where an event is sent. The values are stored in the pending queue, so they never change.

#include <string>
#include <string_view>

namespace QModules::Analytics {

enum class ETrackingEndpoint : int {
    AMPLITUDE = 0,  // product analytics; the only one that also receives user properties
    FIREBASE = 2,   // event analytics
    ADJUST = 3,     // attribution
};

// The member name, or the number for a value that names no member.
std::string EndpointName(ETrackingEndpoint endPoint);

}  // namespace QModules::Analytics
