#pragma once
// Where the session logic takes "now" from: the current UTC time, or a fixed moment so that a
// session can be closed at a past time.

#include "modules/analytics/core/DateTime.h"

namespace QModules::Analytics {

class ITimeProvider {
public:
    virtual ~ITimeProvider() = default;
    virtual DateTime time() const = 0;
};

class UtcNowProvider final : public ITimeProvider {
public:
    // The shared instance of the current runtime.
    static UtcNowProvider& instance();
    DateTime time() const override { return DateTime::UtcNow(); }
};

class CustomTimeProvider final : public ITimeProvider {
public:
    explicit CustomTimeProvider(DateTime time) : m_time(time) {}
    DateTime time() const override { return m_time; }
    void SetTime(DateTime time) { m_time = time; }

private:
    DateTime m_time;
};

}  // namespace QModules::Analytics
