/*
 * Makes NetworkView known to the component registry under the name "NetworkView".
 */
#include "platform/net/NetTypesRegistry.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/net/NetworkView.h"

namespace Engine {

void RegisterNetTypes(ComponentRegistry& registry) { registry.Register<NetworkView>("NetworkView"); }

}  // namespace Engine
