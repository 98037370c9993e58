#pragma once
// The social network's app-events SDK (Facebook-like), as the role the analytics module uses:
// automatic app events, the advertising-id collection switch, and initialisation.

#include <functional>
#include <optional>
#include <string>

namespace Engine {

struct SocialInitOptions {
    std::string appId;
    std::optional<std::string> clientToken;
    bool cookie = true;
    bool logging = true;
    bool status = true;
    bool xfbml = false;
    bool frictionlessRequests = true;
    std::optional<std::string> authResponse;
    std::string javascriptSdkLocale = "en_US";
    // Told when the SDK's own screens cover the game (false) and give it back (true).
    std::function<void(bool)> onHideGame;
    std::function<void()> onInitComplete;
};

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual void SetAutoLogAppEventsEnabled(bool enabled) = 0;
    virtual void SetAdvertiserIdCollectionEnabled(bool enabled) = 0;
    virtual void Init(const SocialInitOptions& options) = 0;
};

class InertSocialSdk final : public SocialSdk {
public:
    void SetAutoLogAppEventsEnabled(bool enabled) override;
    void SetAdvertiserIdCollectionEnabled(bool enabled) override;
    void Init(const SocialInitOptions& options) override;
};

}  // namespace Engine
