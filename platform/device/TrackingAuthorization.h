#pragma once
// The system's two tracking-permission functions (on iOS: the authorisation status and the
// permission prompt), per runtime. Desktop and Android builds have neither: Functions() stays
// null until a build or a test installs them.

#include <functional>
#include <memory>

namespace Engine {

class Runtime;

class TrackingAuthorizationFunctions {
public:
    virtual ~TrackingAuthorizationFunctions() = default;
    // The current status: 0 not determined, 1 restricted, 2 denied, 3 authorised.
    virtual int GetTrackingAuthorizationStatus() = 0;
    // Shows the system prompt; calls `reply` exactly once, after the user has answered,
    // possibly on another thread.
    virtual void RequestTrackingAuthorization(std::function<void()> reply) = 0;
};

class TrackingAuthorization {
public:
    TrackingAuthorizationFunctions* Functions() const { return m_functions.get(); }
    bool IsAvailable() const { return m_functions != nullptr; }
    // Binds the functions; null makes them absent again.
    void SetFunctions(std::unique_ptr<TrackingAuthorizationFunctions> functions) { m_functions = std::move(functions); }

private:
    std::unique_ptr<TrackingAuthorizationFunctions> m_functions;
};


}  // namespace Engine
