#pragma once
// A runtime, a data folder and the product-analytics SDK that uploads over HTTP, configured for
// tests: short retry waits, a fixed device, the runtime's settable UTC clock.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/Dispatcher.h"
#include "platform/sdk/HttpProductAnalyticsSdk.h"
#include "tests/platform/store/TempDirectory.h"
#include "tests/support/Harness.h"

namespace Testing {

inline constexpr const char* TEST_DEVICE = "device-0001";
inline constexpr const char* TEST_VERSION = "1.2.3";
inline constexpr int64_t TEST_EPOCH_MS = 1767225600000;  // 2026-01-01
// Generous: the whole suite runs in parallel on a loaded machine.
inline constexpr std::chrono::milliseconds WAIT{std::chrono::seconds(60)};

// The runtime and the SDK maker, writing where they are told. A child process that is killed
// uses this alone: a folder of its own would never be removed.
struct HttpSdkRuntime {
    TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    // Event times are milliseconds since the epoch of today's kind: the endpoint refuses others.
    bool clockSet = (rt.SetUtcNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(TEST_EPOCH_MS))), true);

    Engine::HttpUploadConfig Config(const std::string& url, const std::filesystem::path& outboxFile) {
        Engine::HttpUploadConfig config;
        config.endpoint = url;
        config.outboxFile = outboxFile;
        config.deviceId = TEST_DEVICE;
        config.appVersion = TEST_VERSION;
        config.backoffInitialSeconds = 0.05;
        config.backoffMaxSeconds = 0.2;
        config.requestTimeoutSeconds = 5;
        config.throttlePauseSeconds = 0.05;
        // Pacing to the endpoint's rate is tested on its own; elsewhere it would only slow tests.
        config.eventsPerSecondPerDevice = 1e6;
        config.utcNow = [this] { return rt.UtcNow(); };
        return config;
    }

    std::unique_ptr<Engine::HttpProductAnalyticsSdk> Make(const Engine::HttpUploadConfig& config) {
        std::string error;
        auto endpoint = Engine::HttpEndpoint::Parse(config.endpoint, error);
        EXPECT_TRUE(endpoint) << error;
        if (!endpoint) return nullptr;
        return std::make_unique<Engine::HttpProductAnalyticsSdk>(config, *endpoint, rt.Log(),
                                                                 rt->Dispatcher().shared_from_this());
    }

    int CountLog(Engine::LogLevel level, std::string_view fragment) {
        int n = 0;
        for (const auto& entry : rt.Log().Captured())
            if (entry.level == level && entry.text.find(fragment) != std::string::npos) ++n;
        return n;
    }
};

struct TestFolder {
    Engine::Testing::TempDirectory dir;
};

// The runtime with a data folder of its own, removed after the runtime is gone.
struct HttpSdkFixture : TestFolder, HttpSdkRuntime {
    std::filesystem::path OutboxFile() const { return dir.Path() / "outbox.db"; }
    std::string OutFile() const { return (dir.Path() / "events.jsonl").string(); }

    Engine::HttpUploadConfig Config(const std::string& url) { return HttpSdkRuntime::Config(url, OutboxFile()); }
};

}  // namespace Testing
