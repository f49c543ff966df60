// DateTime and DateTimeExtensions: calendar date-times as the GM client and the stat store use
// them — 100-nanosecond ticks since 0001-01-01 00:00:00 (proleptic Gregorian calendar) with a
// kind (UTC, local or unspecified) — and their conversion from Unix time stamps.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ZorbetUtils {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// A span of time in ticks of 100 ns.
using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

struct DateTime {
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01

    std::int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    // The earliest representable date-time, 0001-01-01 00:00:00.
    static constexpr DateTime MinValue() { return DateTime{0, DateTimeKind::Unspecified}; }
    static constexpr DateTime MaxValue() { return DateTime{MaxTicks, DateTimeKind::Unspecified}; }
    static DateTime UtcNow();
    static DateTime FromSystemTime(std::chrono::system_clock::time_point t, DateTimeKind kind = DateTimeKind::Utc);
    // Calendar fields; throws std::out_of_range when they name no representable date-time.
    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);

    std::chrono::system_clock::time_point ToSystemTime() const;
    std::int64_t ToUnixMilliseconds() const { return (ticks - UnixEpochTicks) / TicksPerMillisecond; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(ticks / (TicksPerSecond * 3600) % 24); }
    int Minute() const { return static_cast<int>(ticks / (TicksPerSecond * 60) % 60); }
    int Second() const { return static_cast<int>(ticks / TicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(ticks / TicksPerMillisecond % 1000); }

    // The invariant culture's general pattern "G": "MM/dd/yyyy HH:mm:ss".
    std::string ToGeneralString() const;
    // ISO 8601 with milliseconds, "yyyy-MM-ddTHH:mm:ss.fff" and a "Z" for UTC.
    std::string ToIsoString() const;

    // Throws std::out_of_range when the result falls outside MinValue..MaxValue.
    DateTime operator+(TimeSpan span) const;
    DateTime operator-(TimeSpan span) const { return *this + (-span); }
    TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks - other.ticks); }
    // Compares the instants only (like the platform's date-time, the kind is not compared).
    auto operator<=>(const DateTime& other) const { return ticks <=> other.ticks; }
    bool operator==(const DateTime& other) const { return ticks == other.ticks; }
};

class DateTimeExtensions {
public:
    // Unix time in seconds: MinValue for 0 or less, else the instant, kind UTC.
    static DateTime FromUnixTimestamp(std::int32_t seconds);
    // Unix time in milliseconds: MinValue for 0 or less, else the instant, kind UTC. Throws
    // std::out_of_range for an instant after 9999-12-31.
    static DateTime FromUnixTimestamp(std::int64_t milliseconds);
    static DateTime FromUnixTimestamp(long long milliseconds) {
        return FromUnixTimestamp(static_cast<std::int64_t>(milliseconds));
    }
};

}  // namespace ZorbetUtils
