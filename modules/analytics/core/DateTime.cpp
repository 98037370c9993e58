/*
 * Turns a count of 100-nanosecond ticks into calendar parts and text, and builds such counts from
 * clock times and stored stamps. The factories here go through FromTicks, which clamps to the
 * supported calendar, so the getters can divide and take remainders without handling negative
 * ticks. Dates come from the whole days in the count, times of day from the remainder.
 */
#include "modules/analytics/core/DateTime.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {

using namespace std::chrono;

// 0001-01-01 lies 719162 days before 1970-01-01.
constexpr int64_t DAYS_BEFORE_UNIX_EPOCH = 719'162;

// Whole days since 0001-01-01 are shifted to days since 1970-01-01, which sys_days counts from.
// Ticks of 621355968000000000 give 719162 days, minus 719162 is 0, so 1970-01-01.
year_month_day CalendarDate(int64_t ticks) {
    int64_t days = ticks / TimeSpan::TICKS_PER_DAY - DAYS_BEFORE_UNIX_EPOCH;
    return year_month_day{sys_days{std::chrono::days{days}}};
}

int64_t TicksOfDay(int64_t ticks) { return ticks % TimeSpan::TICKS_PER_DAY; }

}  // namespace

DateTime DateTime::FromTicks(int64_t ticks) { return DateTime(std::clamp<int64_t>(ticks, 0, MAX_TICKS)); }

DateTime DateTime::FromTimePoint(system_clock::time_point time) {
    // The clock's own resolution varies by platform; the cast brings it to ticks, dropping any
    // finer fraction.
    int64_t hundredNs = duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(time.time_since_epoch()).count();
    return FromTicks(hundredNs + TICKS_AT_UNIX_EPOCH);
}

DateTime DateTime::FromBinary(int64_t binary) {
    // Clears the top two bits, among them the UTC flag that ToBinary sets, so a stamp written by
    // ToBinary reads back to the same ticks.
    constexpr int64_t TICKS_MASK = 0x3FFF'FFFF'FFFF'FFFF;
    return FromTicks(binary & TICKS_MASK);
}

DateTime DateTime::UtcNow() { return FromTimePoint(Engine::CurrentRuntime().UtcNow()); }

int DateTime::Year() const { return int(CalendarDate(m_ticks).year()); }
int DateTime::Month() const { return int(unsigned(CalendarDate(m_ticks).month())); }
int DateTime::Day() const { return int(unsigned(CalendarDate(m_ticks).day())); }

int DateTime::DayOfYear() const {
    year_month_day date = CalendarDate(m_ticks);
    // The difference from 1 January is zero-based, hence the added 1: 1 February is 31 days later
    // and gives 32.
    return int((sys_days{date} - sys_days{date.year() / January / 1}).count()) + 1;
}

int DateTime::DayOfWeek() const {
    // 0001-01-01 was a Monday.
    return int((m_ticks / TimeSpan::TICKS_PER_DAY + 1) % 7);
}

int DateTime::Hour() const { return int(TicksOfDay(m_ticks) / (3600 * TimeSpan::TICKS_PER_SECOND)); }
// At 13:45:10 the day has run 825 whole minutes, and 825 % 60 leaves 45.
int DateTime::Minute() const { return int(TicksOfDay(m_ticks) / (60 * TimeSpan::TICKS_PER_SECOND) % 60); }
int DateTime::Second() const { return int(TicksOfDay(m_ticks) / TimeSpan::TICKS_PER_SECOND % 60); }

std::string DateTime::ToDateText() const {
    year_month_day date = CalendarDate(m_ticks);
    return fmt::format("{:04}-{:02}-{:02}", int(date.year()), unsigned(date.month()), unsigned(date.day()));
}

std::string DateTime::ToGeneralText() const {
    return fmt::format("{} {:02}:{:02}:{:02}", ToDateText(), Hour(), Minute(), Second());
}

}  // namespace QModules::Analytics

#include "modules/analytics/core/ITimeProvider.h"

namespace QModules::Analytics {

UtcNowProvider& UtcNowProvider::instance() { return Engine::CurrentRuntime().Static<UtcNowProvider>(); }

}  // namespace QModules::Analytics
