/*
 * Implements the date arithmetic, type checks and value storage behind the stats. BaseStat's Get
 * and Set call ValidateType first, which lets the Assign methods unpack the variant without a
 * check of their own. Each Assign here ignores an equal value, and otherwise stores the new one
 * before SetIsDirty, so listeners of Changed read the new value.
 */
#include "game/stats/BaseStat.h"
#include "game/stats/StatExceptions.h"

#include <cstdio>

namespace Quenta::Plugins::QenStats::Models {

namespace {

// 86,400 seconds of 10,000,000 ticks; it must agree with TicksPerSecond, since ToString divides by
// both.
constexpr std::int64_t kTicksPerDay = 864000000000LL;

// Days since 1 January of year 1 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 gives the days before
    // each: April is 1, so 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. For 0001-01-01 the year becomes 0 and the month 10, so doy
    // and doe are 306, and 306 - 306 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 306;  // 0001-01-01 is day 0
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
    const std::int64_t z = days + 306;  // days since 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era.
    // Day 0 has doe 306, hence year 0, month 10, day 1, which the last lines turn into 0001-01-01.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

DateTime::DateTime(std::int64_t ticks) : Ticks(ticks) {
    if (ticks < MinTicks || ticks > MaxTicks) throw std::out_of_range("ticks outside the range of dates: " + std::to_string(ticks));
}

// The parts are not checked singly: hour 24 gives midnight of the next day. Only the total is
// tested, by the constructor.
DateTime DateTime::FromDate(int year, int month, int day, int hour, int minute, int second) {
    std::int64_t days = DaysFromCivil(year, month, day);
    return DateTime(days * kTicksPerDay + (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * TicksPerSecond);
}

std::string DateTime::ToString() const {
    std::int64_t days = Ticks / kTicksPerDay;
    // The division drops fractions of a second.
    std::int64_t secondsOfDay = (Ticks % kTicksPerDay) / TicksPerSecond;
    int y, m, d;
    CivilFromDays(days, y, m, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", m, d, y, static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
    return buf;
}

std::string TypeDisplayName(const std::type_info& type) {
    if (type == typeid(std::int32_t)) return "Int32";
    if (type == typeid(float)) return "Single";
    if (type == typeid(std::int64_t)) return "Int64";
    if (type == typeid(DateTime)) return "DateTime";
    if (type == typeid(bool)) return "Boolean";
    if (type == typeid(std::string)) return "String";
    if (type == typeid(double)) return "Double";
    return type.name();
}

std::string TypeFullName(const std::type_info& type) { return "System." + TypeDisplayName(type); }

// The types must match exactly, with no widening: an Int32 stat asked for as Int64 throws.
void BaseStat::ValidateType(const std::type_info& type) const {
    if (type != GetStatType())
        throw InvalidCastException("A stat of type " + TypeDisplayName(GetStatType()) + " cannot be used as " +
                                   TypeDisplayName(type));
}

bool DateStat::Assign(const StatValue& value) {
    std::int64_t t = std::get<DateTime>(value).Ticks;
    if (t < Min) t = Min;
    if (t > Max) t = Max;
    if (t == _ticks) return false;
    _ticks = t;
    SetIsDirty(true);
    return true;
}

bool BoolStat::Assign(const StatValue& value) {
    bool v = std::get<bool>(value);
    if (v == _current) return false;
    _current = v;
    SetIsDirty(true);
    return true;
}

// Only the text is replaced here; Reconstruct is not called.
bool StringStat::Assign(const StatValue& value) {
    const std::string& v = std::get<std::string>(value);
    if (v == _current) return false;
    _current = v;
    SetIsDirty(true);
    return true;
}

}  // namespace Quenta::Plugins::QenStats::Models

namespace Plugins::QenStats {

CustomStatException::CustomStatException(const std::type_info& type)
    : std::runtime_error("Given Type: " + Quenta::Plugins::QenStats::Models::TypeDisplayName(type) + " is NOT numerical") {}

StatKeyNotFoundException::StatKeyNotFoundException(const std::string& key)
    : std::out_of_range("The given key '" + key + "' was not present in the stat registry.") {}

}  // namespace Plugins::QenStats
