/*
 * Checks the conversion of Unix timestamps to DateTime, the arithmetic and text forms of DateTime,
 * and the numeric values of AdFormat. The integer width picks the unit: a 32-bit argument counts
 * seconds and a 64-bit one milliseconds. That is why the calls spell out the argument's type; the
 * same number means different instants in the two overloads.
 */
#include "foundation/DateTimeExtensions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/AdFormat.h"

using ZorbetUtils::DateTime;
using ZorbetUtils::DateTimeExtensions;
using ZorbetUtils::DateTimeKind;

namespace {

TEST(DateTimeExtensions, ZeroOrNegativeGivesTheEarliestDateTimeNotTheEpoch) {
    // Both overloads are tried with zero and a negative value. The smallest input that lands in
    // 1970 is therefore 1.
    for (DateTime d : {DateTimeExtensions::FromUnixTimestamp(std::int32_t{0}),
                       DateTimeExtensions::FromUnixTimestamp(std::int32_t{-5}),
                       DateTimeExtensions::FromUnixTimestamp(std::int64_t{0}),
                       DateTimeExtensions::FromUnixTimestamp(std::int64_t{-1000})}) {
        EXPECT_EQ(d, DateTime::MinValue());
        EXPECT_EQ(d.Year(), 1);
        EXPECT_EQ(d.Month(), 1);
        EXPECT_EQ(d.Day(), 1);
    }
}

TEST(DateTimeExtensions, SecondsAndMillisecondsGiveUtcInstants) {
    // 2026-12-23 04:00:00 UTC is 1797998400 s after the epoch.
    DateTime fromSeconds = DateTimeExtensions::FromUnixTimestamp(std::int32_t{1797998400});
    EXPECT_EQ(fromSeconds.kind, DateTimeKind::Utc);
    EXPECT_EQ(fromSeconds.ToIsoString(), "2026-12-23T04:00:00.000Z");
    // The last three digits are the milliseconds. They survive the trip back to a number, but the
    // general string stops at seconds and puts the month first.
    DateTime fromMillis = DateTimeExtensions::FromUnixTimestamp(std::int64_t{1797998400123});
    EXPECT_EQ(fromMillis.kind, DateTimeKind::Utc);
    EXPECT_EQ(fromMillis.ToIsoString(), "2026-12-23T04:00:00.123Z");
    EXPECT_EQ(fromMillis.ToUnixMilliseconds(), 1797998400123);
    EXPECT_EQ(fromMillis.ToGeneralString(), "12/23/2026 04:00:00");
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(std::int64_t{1}).ToIsoString(), "1970-01-01T00:00:00.001Z");
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(std::int32_t{1}).ToIsoString(), "1970-01-01T00:00:01.000Z");
    // Leap day.
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(std::int32_t{951782400}).ToIsoString(), "2000-02-29T00:00:00.000Z");
}

TEST(DateTimeExtensions, MillisecondsBeyondTheLastDateTimeFailVisibly) {
    // Past the end of year 9999 the call must throw, not clamp. The next check uses the last
    // millisecond that still fits.
    EXPECT_THROW(DateTimeExtensions::FromUnixTimestamp(std::int64_t{400000000000000}), std::out_of_range);
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(std::int64_t{253402300799999}).ToIsoString(),
              "9999-12-31T23:59:59.999Z");
}

TEST(DateTime, ArithmeticAndSystemClockAgree) {
    DateTime a = DateTime::FromCivil(2024, 3, 1, 12, 30, 15, 250, DateTimeKind::Utc);
    EXPECT_EQ(a.ToIsoString(), "2024-03-01T12:30:15.250Z");
    // 36 hours is a day and a half: 1 March 12:30 becomes 3 March 00:30.
    DateTime b = a + std::chrono::hours(36);
    EXPECT_EQ(b.ToIsoString(), "2024-03-03T00:30:15.250Z");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(b - a).count(), 36 * 3600);
    EXPECT_LT(a, b);
    // The 250 ms part must survive the trip through the system clock type.
    EXPECT_EQ(DateTime::FromSystemTime(a.ToSystemTime()), a);
    EXPECT_THROW(DateTime::MinValue() - std::chrono::seconds(1), std::out_of_range);
    // 2023 is not a leap year, so the date is refused and not rolled over to 1 March.
    EXPECT_THROW(DateTime::FromCivil(2023, 2, 29), std::out_of_range);
    DateTime now = DateTime::UtcNow();
    // The clock differs from run to run, so a lower bound is all that can be checked.
    EXPECT_GE(now.Year(), 2024);
}

TEST(AdFormat, ValuesAreTheWireValues) {
    using ZorbetUtils::AdFormat;
    // Pins the storage size as well as the values; changing the underlying type stops the build.
    static_assert(sizeof(AdFormat) == 4);
    const std::pair<AdFormat, int> values[] = {{AdFormat::None, 0}, {AdFormat::Banner, 1}, {AdFormat::Interstitial, 2},
                                               {AdFormat::RewardedVideo, 3}, {AdFormat::Native, 4}};
    for (auto [format, value] : values) EXPECT_EQ(static_cast<int>(format), value) << ToString(format);
    EXPECT_STREQ(ToString(AdFormat::RewardedVideo), "RewardedVideo");
}

}  // namespace
