#pragma once
// The mobile attribution service's SDK (Adjust-like), as the role the analytics module uses:
// a receiver object, a configuration with its options, start, and events with revenue, a
// transaction id and callback parameters. The attribution-changed callback may be called on
// any thread, for the first attribution and for every later change.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/Component.h"

namespace Engine {

enum class AttributionEnvironment { Sandbox = 0, Production = 1 };
enum class AttributionLogLevel { Verbose = 1, Debug = 2, Info = 3, Warn = 4, Error = 5, Assert = 6, Suppress = 7 };

const char* AttributionEnvironmentName(AttributionEnvironment environment);
const char* AttributionLogLevelName(AttributionLogLevel level);

// What the service reports about how this install was acquired; any field may be absent.
struct Attribution {
    std::optional<std::string> adid, network, adgroup, campaign, creative, clickLabel, trackerName, trackerToken,
        costType, costCurrency;
    std::optional<double> costAmount;
};

struct AttributionConfig {
    AttributionConfig(std::string appToken, AttributionEnvironment environment, bool allowSuppressLogLevel)
        : appToken(std::move(appToken)), environment(environment), allowSuppressLogLevel(allowSuppressLogLevel) {}

    std::string appToken;
    AttributionEnvironment environment;
    bool allowSuppressLogLevel;
    AttributionLogLevel logLevel = AttributionLogLevel::Info;
    bool sendInBackground = false;
    bool eventBuffering = false;
    std::string urlStrategy;
    bool needsCost = false;
    // Called on any thread. The receiver object's name goes with it.
    std::function<void(const Attribution&)> attributionChanged;
    std::string receiverObjectName;
};

struct AttributionEvent {
    explicit AttributionEvent(std::string eventToken) : eventToken(std::move(eventToken)) {}

    void SetRevenue(double amount, std::string currencyCode) {
        revenue = amount;
        currency = std::move(currencyCode);
    }
    void SetTransactionId(std::string id) { transactionId = std::move(id); }
    void AddCallbackParameter(std::string key, std::string value) {
        callbackParameters.emplace_back(std::move(key), std::move(value));
    }

    std::string eventToken;
    std::optional<double> revenue;
    std::string currency;
    std::optional<std::string> transactionId;
    std::vector<std::pair<std::string, std::string>> callbackParameters;
};

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    virtual void Start(const AttributionConfig& config) = 0;
    virtual void TrackEvent(const AttributionEvent& event) = 0;
};

// The SDK's receiver component, placed on the scene object whose name the configuration gives.
class AttributionReceiver final : public Component {};

// Desktop builds have no such service: calls are logged and no attribution ever arrives.
class InertAttributionSdk final : public AttributionSdk {
public:
    void Start(const AttributionConfig& config) override;
    void TrackEvent(const AttributionEvent& event) override;
};

}  // namespace Engine
