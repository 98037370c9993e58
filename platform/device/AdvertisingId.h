#pragma once
// The platform's advertising-identifier request, per runtime. Desktop builds have no such
// request: it reports at once that it is unsupported. Mobile builds and tests install a source
// of their own (SetSource).

#include <functional>
#include <memory>
#include <string>

namespace Engine {

class Runtime;

class AdvertisingIdSource {
public:
    // (identifier, whether the user allows ad tracking, error text; empty when there is none)
    using Callback = std::function<void(std::string identifier, bool trackingEnabled, std::string error)>;

    virtual ~AdvertisingIdSource() = default;
    // Starts the request. True when the platform supports it: `callback` then runs exactly once,
    // later, possibly on another thread. False when unsupported: `callback` is never called.
    virtual bool RequestAdvertisingIdentifierAsync(Callback callback) = 0;
};

// The desktop platform: no advertising identifier.
class UnsupportedAdvertisingIdSource final : public AdvertisingIdSource {
public:
    bool RequestAdvertisingIdentifierAsync(Callback) override { return false; }
};

class AdvertisingId {
public:
    AdvertisingId();

    bool RequestAdvertisingIdentifierAsync(AdvertisingIdSource::Callback callback) {
        return m_source->RequestAdvertisingIdentifierAsync(std::move(callback));
    }
    // Replaces the platform's source; null restores the unsupported one.
    void SetSource(std::unique_ptr<AdvertisingIdSource> source);
    AdvertisingIdSource& Source() { return *m_source; }

private:
    std::unique_ptr<AdvertisingIdSource> m_source;
};


}  // namespace Engine
