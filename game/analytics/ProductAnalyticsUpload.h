#pragma once
// Chooses the game's form of the product-analytics SDK: the one that uploads, when the command
// line (--analytics-endpoint) or the upload settings asset names an endpoint; else the inert
// one, which logs each event and drops it.

#include <filesystem>
#include <string>

namespace Engine {
class Runtime;
}

namespace Game {

// ENDPOINT (from the command line) wins over the settings asset's. The outbox lives in
// DATA_DIR. False when the command line's endpoint cannot be used (logged); an unusable endpoint
// in the settings asset is logged and leaves the inert form.
bool SetupProductAnalyticsUpload(Engine::Runtime& runtime, const std::string& endpoint,
                                 const std::filesystem::path& dataDir);

}  // namespace Game
