#include "platform/device/TrackingAuthorization.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

TrackingAuthorization& GetTrackingAuthorization(Runtime& runtime) { return runtime.Static<TrackingAuthorization>(); }

}  // namespace Engine
