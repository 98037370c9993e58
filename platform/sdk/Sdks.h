#pragma once
// The four outside SDKs of one runtime. Each starts as its inert desktop form; mobile builds and
// tests replace one with Set...(runtime, implementation) before the analytics module starts.

#include <memory>

#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/EventAnalyticsSdk.h"
#include "platform/sdk/ProductAnalyticsSdk.h"
#include "platform/sdk/SocialSdk.h"

namespace Engine {

class Runtime;

class Sdks {
public:
    Sdks();
    ~Sdks();

    ProductAnalyticsSdk& ProductAnalytics() { return *m_productAnalytics; }
    AttributionSdk& Attribution() { return *m_attribution; }
    SocialSdk& Social() { return *m_social; }
    EventAnalyticsSdk& EventAnalytics() { return *m_eventAnalytics; }

    // Null restores the inert form.
    void SetProductAnalytics(std::unique_ptr<ProductAnalyticsSdk> sdk);
    void SetAttribution(std::unique_ptr<AttributionSdk> sdk);
    void SetSocial(std::unique_ptr<SocialSdk> sdk);
    void SetEventAnalytics(std::unique_ptr<EventAnalyticsSdk> sdk);

private:
    std::unique_ptr<ProductAnalyticsSdk> m_productAnalytics;
    std::unique_ptr<AttributionSdk> m_attribution;
    std::unique_ptr<SocialSdk> m_social;
    std::unique_ptr<EventAnalyticsSdk> m_eventAnalytics;
};


}  // namespace Engine
