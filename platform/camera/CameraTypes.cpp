/*
 * Registers both camera components under string names written out here, so renaming a C++ class
 * does not change them.
 */
#include "platform/camera/CameraTypes.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/camera/CameraRig.h"
#include "platform/camera/CameraTargetGroup.h"

namespace Engine {

void RegisterCameraTypes(ComponentRegistry& registry) {
    registry.Register<CameraTargetGroup>("CameraTargetGroup");
    registry.Register<CameraRig>("CameraRig");
}

}  // namespace Engine
