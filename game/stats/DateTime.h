// DateTime: the value of a date stat, a count of 100-nanosecond ticks.
#pragma once

#include <cstdint>
#include <string>

namespace Quenta::Plugins::QenStats::Models {

// A date as its tick count: 100-nanosecond intervals since midnight of 1 January of year 1.
struct DateTime {
    std::int64_t Ticks = 0;

    static constexpr std::int64_t MinTicks = 0;
    static constexpr std::int64_t MaxTicks = 3155378975999999999LL;  // the last instant of year 9999
    static constexpr std::int64_t TicksPerSecond = 10000000;

    constexpr DateTime() = default;
    // Throws std::out_of_range outside [MinTicks, MaxTicks].
    explicit DateTime(std::int64_t ticks);
    // Midnight, or the given time, of a day of the proleptic Gregorian calendar.
    static DateTime FromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // The invariant general pattern, "MM/dd/yyyy HH:mm:ss".
    std::string ToString() const;
    bool operator==(const DateTime&) const = default;
};

}  // namespace Quenta::Plugins::QenStats::Models
