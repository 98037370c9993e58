#pragma once
// UTC date-times as the analytics records store them: 100-nanosecond ticks since
// 0001-01-01 00:00:00, with the UTC flag (bit 62) set in the stored "binary" form.

#include <chrono>
#include <cstdint>
#include <string>

namespace QModules::Analytics {

struct TimeSpan {
    static constexpr int64_t TICKS_PER_SECOND = 10'000'000;
    static constexpr int64_t TICKS_PER_DAY = 86'400 * TICKS_PER_SECOND;

    int64_t ticks = 0;

    double TotalSeconds() const { return double(ticks) / double(TICKS_PER_SECOND); }
    double TotalDays() const { return double(ticks) / double(TICKS_PER_DAY); }
    // Whole days, truncated toward zero.
    int Days() const { return int(ticks / TICKS_PER_DAY); }
};

class DateTime {
public:
    static constexpr int64_t MAX_TICKS = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t UTC_FLAG = int64_t(1) << 62;
    static constexpr int64_t TICKS_AT_UNIX_EPOCH = 621'355'968'000'000'000;

    DateTime() = default;
    static DateTime FromTicks(int64_t ticks);
    static DateTime FromTimePoint(std::chrono::system_clock::time_point time);
    // Reads a stored stamp. The kind bits are dropped; a value outside the calendar is clamped
    // to it (stored data is not trusted to be in range).
    static DateTime FromBinary(int64_t binary);
    // The current runtime's UTC clock.
    static DateTime UtcNow();

    int64_t Ticks() const { return m_ticks; }
    int64_t ToBinary() const { return m_ticks | UTC_FLAG; }

    int Year() const;
    int Month() const;
    int Day() const;
    int DayOfYear() const;  // 1..366
    int DayOfWeek() const;  // Sunday 0 .. Saturday 6
    int Hour() const;
    int Minute() const;
    int Second() const;

    std::string ToDateText() const;     // "yyyy-MM-dd"
    std::string ToGeneralText() const;  // "yyyy-MM-dd HH:mm:ss"

    TimeSpan operator-(DateTime other) const { return {m_ticks - other.m_ticks}; }
    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;

private:
    explicit DateTime(int64_t ticks) : m_ticks(ticks) {}
    int64_t m_ticks = 0;
};

}  // namespace QModules::Analytics
