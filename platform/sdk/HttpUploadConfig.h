#pragma once
// How the product-analytics SDK's desktop form uploads: where to, in what batches, how often,
// how much it keeps while the endpoint cannot be reached, and what every record says about the
// app and the machine. The settings asset (ProductAnalyticsUploadSettings) fills the tuning part.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace Engine {

struct HttpUploadConfig {
    std::string endpoint;              // http(s)://host[:port]/path
    std::filesystem::path outboxFile;  // the SQLite outbox; empty: in memory only (tools, tests)

    int batchSize = 30;                      // records per request at most; a full batch goes at once
    double flushIntervalSeconds = 30;        // what waits goes at least this often
    int64_t outboxMaxRecords = 10000;        // past either bound the oldest records are dropped
    int64_t outboxMaxBytes = 20 * 1024 * 1024;
    double quitWaitSeconds = 2;              // how long quitting waits for the last uploads
    double backoffInitialSeconds = 1;        // first retry delay after a failure; doubles per failure
    double backoffMaxSeconds = 300;          // the delay's ceiling
    double requestTimeoutSeconds = 10;       // connecting, sending and waiting for the answer, each
    double throttlePauseSeconds = 30;        // a device the endpoint throttles (429) waits this long,
                                             // or what the answer's Retry-After says
    double eventsPerSecondPerDevice = 30;    // the endpoint's rate per device: requests are paced to it
    int64_t maxRequestBytes = 1000000;       // a request's body at most (the endpoint takes 1 MB)

    // When not empty, the key every request carries whatever the SDK's Init is given (the
    // command line's or the environment's key over the settings').
    std::string apiKey;

    // What every record says about the app and the machine.
    std::string deviceId;
    std::string appVersion;
    std::string platform = "Linux";
    std::string osName = "linux";

    // Event times; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> utcNow;
};

}  // namespace Engine
