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

// The environment variable whose key goes before the analytics settings' (the command line's
// goes before both).
inline constexpr const char* API_KEY_VARIABLE = "KNOCKOFF_ANALYTICS_API_KEY";

// ENDPOINT (from the command line) wins over the settings asset's. The outbox lives in
// DATA_DIR. API_KEY (from the command line), else the environment's, replaces the analytics
// settings' key. False when the command line's endpoint cannot be used (logged); an unusable
// endpoint in the settings asset is logged and leaves the inert form.
bool SetupProductAnalyticsUpload(Engine::Runtime& runtime, const std::string& endpoint,
                                 const std::filesystem::path& dataDir, const std::string& apiKey = {});

}  // namespace Game
