#pragma once
// Layer masks by the project's layer names ("Default", "Pointer", ...).

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Runtime.h"

namespace Game {

// The mask of one named layer of the runtime's project; "Default" is layer 0 even without a
// project, an unknown name gives an empty mask (logged).
Engine::LayerMask LayerMaskOf(Engine::Runtime& runtime, const std::string& layerName);

}  // namespace Game
