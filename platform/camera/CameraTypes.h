#pragma once
// Adds the camera rig's components to a registry: CameraTargetGroup and CameraRig.

namespace Engine {

class ComponentRegistry;

void RegisterCameraTypes(ComponentRegistry& registry);

}  // namespace Engine
