#pragma once
// The product-analytics service's SDK (Amplitude-like), as the role the analytics module uses:
// one shared client per runtime that takes a key, a user id, tracking options, user
// properties, events and revenue, and uploads its queue on request.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sdk/ValueDictionary.h"

namespace Engine {

// When an event happened: milliseconds since the epoch, and the session (its start in
// milliseconds) it belongs to. Zero: now, and the client's own session.
struct EventMoment {
    int64_t timeMs = 0;
    int64_t sessionId = 0;
};

// Option name to switch, in the order given ("disableCity" -> true ...).
using TrackingOptions = std::vector<std::pair<std::string, bool>>;

class ProductAnalyticsSdk {
public:
    virtual ~ProductAnalyticsSdk() = default;

    virtual void SetLogging(bool enabled) = 0;
    virtual void Init(std::string_view apiKey) = 0;
    virtual void SetUserId(std::string_view userId) = 0;
    virtual void SetTrackingOptions(const TrackingOptions& options) = 0;
    virtual void ClearUserProperties() = 0;
    virtual void SetUserProperties(const ValueDictionary& properties) = 0;
    virtual void LogEvent(std::string_view eventName, const ValueDictionary& properties) = 0;
    // An event that was held back: it keeps the time and session it happened in. Clients that
    // stamp nothing themselves log it as any other.
    virtual void LogEventAt(std::string_view eventName, const ValueDictionary& properties, const EventMoment& moment) {
        (void)moment;
        LogEvent(eventName, properties);
    }
    virtual void UploadEvents() = 0;
    virtual void LogRevenue(std::string_view productId, int quantity, double price) = 0;
};

// Desktop builds have no such service: every call is written to the log and dropped.
class InertProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    void SetLogging(bool enabled) override;
    void Init(std::string_view apiKey) override;
    void SetUserId(std::string_view userId) override;
    void SetTrackingOptions(const TrackingOptions& options) override;
    void ClearUserProperties() override;
    void SetUserProperties(const ValueDictionary& properties) override;
    void LogEvent(std::string_view eventName, const ValueDictionary& properties) override;
    void UploadEvents() override;
    void LogRevenue(std::string_view productId, int quantity, double price) override;
};

}  // namespace Engine
