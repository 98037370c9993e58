#include "platform/sdk/ProductAnalyticsUploadSettings.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/runtime/Log.h"

namespace Engine {

namespace {

// TARGET must already hold the default: on an invalid value it is left as it is, and the warning
// prints it as the value in use.
template <class T, class U>
void Take(Logger& log, const char* field, T value, bool valid, U& target) {
    if (valid) {
        target = U(value);
        return;
    }
    log.Warning(fmt::format("{}: '{}' = {} is out of range; using {}",
                            ProductAnalyticsUploadSettings::SETTINGS_RESOURCE_PATH, field, value, target));
}

// NaN already fails v > 0; the finite check is what turns infinity away.
bool Positive(float v) { return std::isfinite(v) && v > 0; }

// The endpoint refuses requests of more events.
constexpr int32_t MAX_BATCH_SIZE = 2000;

}  // namespace

HttpUploadConfig ProductAnalyticsUploadSettings::ToConfig(Logger& log) const {
    HttpUploadConfig config;
    config.endpoint = endpointUrl;
    Take(log, "batchSize", batchSize, batchSize >= 1 && batchSize <= MAX_BATCH_SIZE, config.batchSize);
    Take(log, "flushIntervalSeconds", flushIntervalSeconds, Positive(flushIntervalSeconds), config.flushIntervalSeconds);
    Take(log, "outboxMaxEvents", outboxMaxEvents, outboxMaxEvents >= 1, config.outboxMaxRecords);
    double bytes = double(outboxMaxMegabytes) * 1024 * 1024;
    double defaultMegabytes = double(config.outboxMaxBytes) / (1024 * 1024);
    Take(log, "outboxMaxMegabytes", outboxMaxMegabytes, Positive(outboxMaxMegabytes) && bytes >= 1 && bytes < 9e15,
         defaultMegabytes);
    config.outboxMaxBytes = int64_t(defaultMegabytes * 1024 * 1024);
    Take(log, "quitWaitSeconds", quitWaitSeconds, std::isfinite(quitWaitSeconds) && quitWaitSeconds >= 0,
         config.quitWaitSeconds);
    Take(log, "retryInitialSeconds", retryInitialSeconds, Positive(retryInitialSeconds), config.backoffInitialSeconds);
    Take(log, "retryMaxSeconds", retryMaxSeconds, Positive(retryMaxSeconds), config.backoffMaxSeconds);
    Take(log, "requestTimeoutSeconds", requestTimeoutSeconds, Positive(requestTimeoutSeconds),
         config.requestTimeoutSeconds);
    Take(log, "throttlePauseSeconds", throttlePauseSeconds, Positive(throttlePauseSeconds), config.throttlePauseSeconds);
    Take(log, "eventsPerSecondPerDevice", eventsPerSecondPerDevice, Positive(eventsPerSecondPerDevice),
         config.eventsPerSecondPerDevice);
    return config;
}

void ProductAnalyticsUploadSettings::VisitFields(FieldVisitor& v) {
    v.Field("endpointUrl", endpointUrl);
    v.Field("batchSize", batchSize);
    v.Field("flushIntervalSeconds", flushIntervalSeconds);
    v.Field("outboxMaxEvents", outboxMaxEvents);
    v.Field("outboxMaxMegabytes", outboxMaxMegabytes);
    v.Field("quitWaitSeconds", quitWaitSeconds);
    v.Field("retryInitialSeconds", retryInitialSeconds);
    v.Field("retryMaxSeconds", retryMaxSeconds);
    v.Field("requestTimeoutSeconds", requestTimeoutSeconds);
    v.Field("throttlePauseSeconds", throttlePauseSeconds);
    v.Field("eventsPerSecondPerDevice", eventsPerSecondPerDevice);
}

}  // namespace Engine
