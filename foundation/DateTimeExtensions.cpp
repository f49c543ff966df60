/*
 * Converts between tick counts, calendar fields, system clock times and Unix stamps. Ticks are the
 * single stored form: calendar fields are worked out from them on each call, and the day count is
 * shifted by kEpochDays because std::chrono counts days from 1970. Date-times built from calendar
 * fields or by addition are range-checked and throw std::out_of_range.
 */
#include "foundation/DateTimeExtensions.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ZorbetUtils {

namespace {

// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDays = DateTime::UnixEpochTicks / DateTime::TicksPerDay;

// Ticks must not be negative, since the division truncates toward zero. Tick 0 gives day 0 -
// 719162, which chrono reads as 0001-01-01.
std::chrono::year_month_day Civil(std::int64_t ticks) {
    auto days = std::chrono::sys_days(std::chrono::days(ticks / DateTime::TicksPerDay - kEpochDays));
    return std::chrono::year_month_day(days);
}

void CheckRange(std::int64_t ticks, const char* what) {
    if (ticks < 0 || ticks > DateTime::MaxTicks)
        throw std::out_of_range(std::string(what) + ": the date-time falls outside 0001-01-01 to 9999-12-31");
}

}  // namespace

DateTime DateTime::UtcNow() { return FromSystemTime(std::chrono::system_clock::now(), DateTimeKind::Utc); }

DateTime DateTime::FromSystemTime(std::chrono::system_clock::time_point t, DateTimeKind kind) {
    // The cast drops whatever part of the clock's reading is finer than 100 ns.
    auto sinceEpoch = std::chrono::duration_cast<TimeSpan>(t.time_since_epoch());
    return DateTime{UnixEpochTicks + sinceEpoch.count(), kind};
}

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             DateTimeKind kind) {
    std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                    std::chrono::day(static_cast<unsigned>(day))};
    // ok() rejects days the month does not have, such as 30 February. Second 60 is refused, so
    // leap seconds cannot be expressed.
    if (year < 1 || year > 9999 || !ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || millisecond < 0 || millisecond > 999)
        throw std::out_of_range("DateTime: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) +
                                ":" + std::to_string(second) + " is not a valid date-time");
    std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count() + kEpochDays;
    // For 1970-01-02 01:00:00, days is 1 + 719162 = 719163, and the hour adds 3600 * 10,000,000 =
    // 36,000,000,000 ticks.
    std::int64_t ticks = days * TicksPerDay + (hour * 3600LL + minute * 60LL + second) * TicksPerSecond +
                         millisecond * TicksPerMillisecond;
    return DateTime{ticks, kind};
}

std::chrono::system_clock::time_point DateTime::ToSystemTime() const {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(TimeSpan(ticks - UnixEpochTicks)));
}

int DateTime::Year() const { return static_cast<int>(Civil(ticks).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks).day())); }

std::string DateTime::ToGeneralString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", Month(), Day(), Year(), Hour(), Minute(), Second());
    return buf;
}

std::string DateTime::ToIsoString() const {
    char buf[40];
    // Local and unspecified kinds both print without a suffix, so the text does not tell them
    // apart. Ticks below a millisecond are cut off, not rounded.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", Year(), Month(), Day(), Hour(), Minute(),
                  Second(), Millisecond(), kind == DateTimeKind::Utc ? "Z" : "");
    return buf;
}

DateTime DateTime::operator+(TimeSpan span) const {
    std::int64_t result;
    // An overflowing sum becomes -1, which CheckRange rejects, so overflow and an out-of-range
    // date throw the same exception. Subtracting a span also comes through here, with the span
    // negated.
    if (__builtin_add_overflow(ticks, span.count(), &result)) result = -1;
    CheckRange(result, "DateTime addition");
    return DateTime{result, kind};
}

// The argument's type alone chooses the unit: a 32-bit 1000 means 1000 seconds, a 64-bit 1000
// means one second. The MinValue returned for 0 or less has kind Unspecified, not Utc.
DateTime DateTimeExtensions::FromUnixTimestamp(std::int32_t seconds) {
    if (seconds <= 0) return DateTime::MinValue();
    return DateTime{DateTime::UnixEpochTicks + static_cast<std::int64_t>(seconds) * DateTime::TicksPerSecond,
                    DateTimeKind::Utc};
}

DateTime DateTimeExtensions::FromUnixTimestamp(std::int64_t milliseconds) {
    if (milliseconds <= 0) return DateTime::MinValue();
    // The milliseconds are added as a floating-point number, rounded to whole milliseconds.
    double value = static_cast<double>(milliseconds);
    // The limit is 253,402,300,799,999 ms, small enough for a double to hold exactly, so an
    // accepted value passes through the rounding below unchanged.
    double maxMillis = static_cast<double>((DateTime::MaxTicks - DateTime::UnixEpochTicks) / DateTime::TicksPerMillisecond);
    if (value > maxMillis)
        throw std::out_of_range("FromUnixTimestamp: " + std::to_string(milliseconds) +
                                " ms is after the last representable date-time");
    auto millis = static_cast<std::int64_t>(std::floor(value + 0.5));
    return DateTime{DateTime::UnixEpochTicks + millis * DateTime::TicksPerMillisecond, DateTimeKind::Utc};
}

}  // namespace ZorbetUtils
