#pragma once
// The room service's component types for scenes and templates.

namespace Engine {

class ComponentRegistry;

void RegisterNetTypes(ComponentRegistry& registry);

}  // namespace Engine
