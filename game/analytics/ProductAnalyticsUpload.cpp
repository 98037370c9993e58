#include "game/analytics/ProductAnalyticsUpload.h"

#include <cstdlib>

#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdk/HttpProductAnalyticsInstall.h"
#include "platform/sdk/ProductAnalyticsUploadSettings.h"

namespace Game {

bool SetupProductAnalyticsUpload(Engine::Runtime& runtime, const std::string& endpoint,
                                 const std::filesystem::path& dataDir, const std::string& apiKey) {
    using Engine::ProductAnalyticsUploadSettings;
    auto* settings = runtime.Static<Engine::Assets>().LoadSettings<ProductAnalyticsUploadSettings>(
        std::string(ProductAnalyticsUploadSettings::SETTINGS_RESOURCE_PATH));
    ProductAnalyticsUploadSettings defaults;
    Engine::HttpUploadConfig config = (settings ? *settings : defaults).ToConfig(runtime.Log());
    if (!endpoint.empty()) config.endpoint = endpoint;
    if (config.endpoint.empty()) return true;  // the inert form stays
    if (!dataDir.empty()) config.outboxFile = dataDir / Engine::ANALYTICS_OUTBOX_FILE;
    config.apiKey = apiKey;
    if (const char* fromEnvironment = std::getenv(API_KEY_VARIABLE); config.apiKey.empty() && fromEnvironment)
        config.apiKey = fromEnvironment;
    bool installed = Engine::InstallHttpProductAnalytics(runtime, std::move(config)) != nullptr;
    return installed || endpoint.empty();
}

}  // namespace Game
