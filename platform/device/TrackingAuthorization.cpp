#include "platform/device/TrackingAuthorization.h"

#include "platform/runtime/Runtime.h"

namespace Engine {


}  // namespace Engine
