#pragma once
// The product-analytics role's desktop form that delivers: every event, revenue and
// user-property change becomes an upload record in the HTTP V2 shape the product-analytics
// services take ({"api_key", "events": [{"event_type", "user_id", "device_id", "time",
// "session_id", "insert_id", ...}]}), goes into the SQLite outbox, and reaches the endpoint from
// a worker thread (AnalyticsUploader.h). The frame thread only builds the record and hands it
// to the outbox's writer (OutboxWriter.h); nothing here waits on the disk or the network
// except quitting, which waits a bounded time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/AnalyticsUploader.h"
#include "platform/sdk/HttpEndpoint.h"
#include "platform/sdk/HttpUploadConfig.h"
#include "platform/sdk/OutboxWriter.h"
#include "platform/sdk/ProductAnalyticsSdk.h"

namespace Engine {

class DispatchQueue;
class Logger;

class HttpProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    static constexpr std::string_view REVENUE_EVENT = "revenue_amount";
    static constexpr std::string_view IDENTIFY_EVENT = "$identify";

    // ENDPOINT is CONFIG's endpoint, already parsed. Warnings about records the outbox's bound
    // pushed out are gathered and written as one line on MAIN_THREAD (when given).
    HttpProductAnalyticsSdk(HttpUploadConfig config, HttpEndpoint endpoint, Logger& log,
                            std::shared_ptr<DispatchQueue> mainThread = nullptr);
    ~HttpProductAnalyticsSdk() override;  // Shutdown()

    void SetLogging(bool enabled) override;
    void Init(std::string_view apiKey) override;
    void SetUserId(std::string_view userId) override;
    void SetTrackingOptions(const TrackingOptions& options) override;
    void ClearUserProperties() override;
    void SetUserProperties(const ValueDictionary& properties) override;
    void LogEvent(std::string_view eventName, const ValueDictionary& properties) override;
    void LogEventAt(std::string_view eventName, const ValueDictionary& properties, const EventMoment& moment) override;
    void UploadEvents() override;
    void LogRevenue(std::string_view productId, int quantity, double price) override;

    // Quitting: commits what is handed over, then uploads for at most the quit wait; the rest
    // stays in the outbox for the next launch. Later calls change nothing; records logged after
    // it are committed at once and wait for the next launch.
    void Shutdown();

    // --- for tests and tools
    // Every record logged so far is in the outbox.
    bool WaitUntilStored(std::chrono::milliseconds timeout);
    // Every record logged so far has been accepted (or refused for good) by the endpoint.
    bool WaitUntilDelivered(std::chrono::milliseconds timeout);
    int64_t OutboxCount() const { return m_outbox.Count(); }
    bool OutboxIsPersistent() const { return m_outbox.IsPersistent(); }
    AnalyticsUploader::Stats UploadStats() const { return m_uploader.GetStats(); }
    int64_t SessionId() const { return m_sessionId; }
    const HttpEndpoint& Endpoint() const { return m_endpoint; }

private:
    struct DropReport;

    int64_t NowMs() const;
    void BeginRecord(std::string_view eventType, const EventMoment& moment = {});
    void EndRecord();
    void AppendInsertId();
    void IdentifyIfChanged();
    void RememberSentKeys();

    HttpUploadConfig m_config;
    HttpEndpoint m_endpoint;
    Logger& m_log;
    std::shared_ptr<DropReport> m_dropReport;
    AnalyticsOutbox m_outbox;
    AnalyticsUploader m_uploader;
    OutboxWriter m_writer;

    // Frame thread only.
    std::string m_record;  // the record being built (a spare buffer of the writer)
    std::string m_userId;
    ValueDictionary m_userProperties;
    bool m_userPropertiesChanged = false;  // since a record last carried them
    std::vector<std::string> m_sentKeys;   // the user properties the endpoint was last given
    bool m_logging = false;
    bool m_shutDown = false;
    int64_t m_sessionId = 0;
    std::mt19937_64 m_random;
};

}  // namespace Engine
