#pragma once
// Adds the UI toolkit's component types to the registry scenes and templates name them from.

namespace Engine {

class ComponentRegistry;

void RegisterUiTypes(ComponentRegistry& registry);

}  // namespace Engine
