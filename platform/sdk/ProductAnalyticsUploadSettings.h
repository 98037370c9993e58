#pragma once
// Where and how the product-analytics events of a desktop build are uploaded
// (content/settings/Analytics/ProductAnalyticsUpload.json, beside the analytics settings). An
// empty endpoint keeps the inert form: events are logged and dropped. The API key is not here:
// the analytics settings hold it and hand it to the SDK.

#include <string>
#include <string_view>

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/sdk/HttpUploadConfig.h"

namespace Engine {

class Logger;

class ProductAnalyticsUploadSettings : public SettingsAsset {
public:
    static constexpr std::string_view SETTINGS_RESOURCE_PATH = "Analytics/ProductAnalyticsUpload";

    std::string endpointUrl;             // http(s)://host[:port]/path; empty: no uploads
    int32_t batchSize = 30;              // events per request at most (the endpoint takes 2,000)
    float flushIntervalSeconds = 30;     // what waits is sent at least this often
    int32_t outboxMaxEvents = 10000;     // past either bound the oldest events are dropped
    float outboxMaxMegabytes = 20;
    float quitWaitSeconds = 2;           // how long quitting waits for the last uploads
    float retryInitialSeconds = 1;       // the first wait after a failed upload; doubles per failure
    float retryMaxSeconds = 300;
    float requestTimeoutSeconds = 10;
    float throttlePauseSeconds = 30;     // a throttled device (429) waits this long, unless told
    float eventsPerSecondPerDevice = 30; // the endpoint's rate per device, which uploads keep to

    // The tuning part of an upload configuration. Values out of range are replaced by the
    // defaults, each with a warning naming the field.
    HttpUploadConfig ToConfig(Logger& log) const;

    void VisitFields(FieldVisitor& v);
};

}  // namespace Engine
