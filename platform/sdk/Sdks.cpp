/*
 * Keeps each SDK slot filled from construction on: a null handed to a setter becomes a new inert
 * object, which the accessors rely on, as they dereference without a check.
 */
#include "platform/sdk/Sdks.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

Sdks::Sdks()
    : m_productAnalytics(std::make_unique<InertProductAnalyticsSdk>()),
      m_attribution(std::make_unique<InertAttributionSdk>()),
      m_social(std::make_unique<InertSocialSdk>()),
      m_eventAnalytics(std::make_unique<InertEventAnalyticsSdk>()) {}

Sdks::~Sdks() = default;

// Destroys the SDK held so far, so references taken earlier from the accessor end here; the other
// setters do the same.
void Sdks::SetProductAnalytics(std::unique_ptr<ProductAnalyticsSdk> sdk) {
    m_productAnalytics = sdk ? std::move(sdk) : std::make_unique<InertProductAnalyticsSdk>();
}
void Sdks::SetAttribution(std::unique_ptr<AttributionSdk> sdk) {
    m_attribution = sdk ? std::move(sdk) : std::make_unique<InertAttributionSdk>();
}
void Sdks::SetSocial(std::unique_ptr<SocialSdk> sdk) {
    m_social = sdk ? std::move(sdk) : std::make_unique<InertSocialSdk>();
}
void Sdks::SetEventAnalytics(std::unique_ptr<EventAnalyticsSdk> sdk) {
    m_eventAnalytics = sdk ? std::move(sdk) : std::make_unique<InertEventAnalyticsSdk>();
}


}  // namespace Engine
