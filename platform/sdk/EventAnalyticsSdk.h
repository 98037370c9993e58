#pragma once
// The event-analytics service's SDK (Firebase-like). The analytics module's adapter never sends
// to it (it only notes event names), so the role is the one call a sender would make.

#include <string_view>

#include "platform/sdk/ValueDictionary.h"

namespace Engine {

class EventAnalyticsSdk {
public:
    virtual ~EventAnalyticsSdk() = default;
    virtual void LogEvent(std::string_view eventName, const ValueDictionary& parameters) = 0;
};

class InertEventAnalyticsSdk final : public EventAnalyticsSdk {
public:
    void LogEvent(std::string_view eventName, const ValueDictionary& parameters) override;
};

}  // namespace Engine
