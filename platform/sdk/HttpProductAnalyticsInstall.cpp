#include "platform/sdk/HttpProductAnalyticsInstall.h"

#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdk/HttpProductAnalyticsSdk.h"
#include "platform/sdk/Sdks.h"

namespace Engine {

namespace {

// At quit, after every component has had its quit hook (the analytics module sends its last
// event there), the SDK gets its bounded time to upload.
class HttpProductAnalyticsQuit final : public RuntimeSystem {
public:
    explicit HttpProductAnalyticsQuit(Runtime& runtime) : RuntimeSystem(SystemSlot::Quit), m_runtime(runtime) {}

    void OnQuit() override {
        // Looked up now: a test or a tool may have put another SDK in since.
        auto* sdk = dynamic_cast<HttpProductAnalyticsSdk*>(&m_runtime.Static<Sdks>().ProductAnalytics());
        if (sdk) sdk->Shutdown();
    }

private:
    Runtime& m_runtime;
};

}  // namespace

HttpProductAnalyticsSdk* InstallHttpProductAnalytics(Runtime& runtime, HttpUploadConfig config) {
    std::string error;
    std::optional<HttpEndpoint> endpoint = HttpEndpoint::Parse(config.endpoint, error);
    if (!endpoint) {
        // The URL itself is not shown: it may hold a secret.
        runtime.Log().Error(fmt::format("Product analytics: the upload endpoint is not usable ({}); events are not "
                                        "uploaded",
                                        error));
        return nullptr;
    }
    Device& device = runtime.Static<Device>();
    if (config.deviceId.empty()) config.deviceId = device.DeviceIdentifier();
    if (config.appVersion.empty()) config.appVersion = device.Version();
    if (!config.utcNow) config.utcNow = [&runtime] { return runtime.UtcNow(); };
    auto sdk = std::make_unique<HttpProductAnalyticsSdk>(std::move(config), std::move(*endpoint), runtime.Log(),
                                                         runtime.Dispatcher().shared_from_this());
    HttpProductAnalyticsSdk* raw = sdk.get();
    runtime.Static<Sdks>().SetProductAnalytics(std::move(sdk));
    runtime.Static<HttpProductAnalyticsQuit>();
    return raw;
}

}  // namespace Engine
