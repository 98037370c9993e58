#pragma once
// The social network's app-events SDK (Facebook) behind an adapter: only initialised and told
// whether it may collect the advertising id.

namespace QModules::Analytics {

class AnalyticsModuleSettings;

class IFacebookAdapter {
public:
    virtual ~IFacebookAdapter() = default;
    virtual void Initialize() = 0;
    virtual void SetCollectAdvertiserID(bool collect) = 0;
};

class FacebookAdapterEnabled final : public IFacebookAdapter {
public:
    explicit FacebookAdapterEnabled(const AnalyticsModuleSettings& settings) : m_settings(settings) {}
    void Initialize() override;
    void SetCollectAdvertiserID(bool collect) override;

private:
    const AnalyticsModuleSettings& m_settings;
};

class FacebookAdapterDisabled final : public IFacebookAdapter {
public:
    void Initialize() override;
    void SetCollectAdvertiserID(bool) override {}
};

}  // namespace QModules::Analytics
